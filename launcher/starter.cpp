/*
 * Carries one run from the single-instance check to the shutdown. main() leaves the work to an
 * instance that is already running and current, or ends an outdated one first; then it binds the
 * servers, starts the services and opens the window. Its loop collects one observation per pass
 * and lets pruefen() judge it, until a reason to end comes back.
 */
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include "core/kern.hpp"
#include "core/lebenszyklus.hpp"
#include "launcher/dienste.hpp"
#include "launcher/server.hpp"
#include "launcher/starter.hpp"
#include "lib/platform/log.hpp"

namespace starter {

namespace {

std::string zahl(int n) {
    return std::to_string(n);
}

}  // namespace

void main() {
    log_einrichten();
    logging::info("---- Start ----");

    if (laeuft_schon()) {
        if (!laufendes_veraltet()) {
            logging::info("Programm läuft bereits – öffne nur ein weiteres Fenster.");
            fenster_oeffnen();
            return;
        }
        logging::info("Programm läuft noch mit älterer Version – wird neu gestartet (Update).");
        if (!laufendes_beenden()) {
            meldung(
                "Das laufende Programm ließ sich nicht beenden. Bitte im Programm „⏻ "
                "Beenden“ "
                "wählen und danach erneut starten.");
            return;
        }
    }

    kern::Kern& A = kern::A;
    std::unique_ptr<Server> srv;
    try {
        srv = server_starten(PORT, ICAL_PORT);
    } catch (const std::system_error&) {
        meldung("Port " + zahl(PORT) +
                " ist belegt – läuft das Programm schon in einem anderen Fenster?");
        return;
    }
    if (!srv->kalender) {
        logging::warning("Kalender-Port " + zahl(ICAL_PORT) +
                         " belegt – Kalender-Freigabe nicht verfügbar.");
    }
    logging::info("Server läuft auf " + URL + " (Kalender: " + zahl(ICAL_PORT) + ")");

    Dienstlauf dienste(A.dienste);

    std::optional<platform::Child> fenster = fenster_oeffnen();
    const double t0 = kern::wanduhr();
    std::string grund;
    while (grund.empty()) {
        // Paces the loop at one pass per second; a set end event cuts the wait short.
        A.ENDE.wait(1.0);
        Beobachtung b;
        b.ende = A.ENDE.is_set();
        // Read anew on each pass: after the reset() below no window is reported any more, and
        // pruefen() is left with the signs of life.
        b.fenster_da = fenster.has_value();
        b.fenster_beendet = fenster && !fenster->running();
        b.jetzt = kern::wanduhr();
        b.t0 = t0;
        b.zuletzt = A.LEBEN.zuletzt.load();
        b.ohne_fenster_ende = OHNE_FENSTER_ENDE;
        const Schritt s = pruefen(b);
        if (s.fenster_aufgeben) {
            logging::info("Fensterprozess endete sofort – überwache Lebenszeichen.");
            fenster.reset();
        }
        grund = s.grund;
    }

    logging::info("Beende (" + grund + ") …");
    dienste.stoppen();
    // The servers still run during this pause, so the page can fetch its last answers before its
    // window closes. On a restart the window stays open for the next instance.
    if (A.ENDE.is_set() && !A.NEUSTART.is_set()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        fenster_schliessen(fenster);
    }
    srv->beenden();  // the web server first, then the calendar server
    // Signalled before the pause and awaited only here, so the services can wind down while window
    // and servers close.
    dienste.abwarten();
    logging::info("---- Ende ----");
}

}  // namespace starter
