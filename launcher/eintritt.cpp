#include "launcher/eintritt.hpp"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "core/app.hpp"
#include "core/pfade.hpp"
#include "launcher/datenordner_seite.hpp"
#include "launcher/datenort.hpp"
#include "launcher/starter.hpp"
#include "launcher/zusammenbau.hpp"
#include "lib/platform/log.hpp"

namespace eintritt {

namespace fs = std::filesystem;

namespace {

void setzen_falls_leer(const char* name, const char* wert) {
    const char* v = std::getenv(name);
    if (!v) ::setenv(name, wert, 1);
}

[[noreturn]] void ende(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    // threads that still run end with the process
    std::_Exit(status);
}

// Ctrl+C or a polite kill ends the run like "Beenden": the marker is released.
void signale_abfangen() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &s, nullptr);
    std::thread([s] {
        int sig = 0;
        if (sigwait(&s, &sig) == 0) kern::ENDE.set();
    }).detach();
}

// After a switch of the data folder and a restart request: the program anew on the new
// folder. Called when this instance no longer serves, so the new one does not find it.
void nachfolger_starten(bool db_vom_eintritt) {
    try {
        platform::SpawnOptions o;
        o.cwd = starter::BASE;
        o.detach = true;
        o.null_stdio = true;
        o.env["TAVELUND_KEIN_FENSTER"] = "1";  // the window stays open and follows
        if (db_vom_eintritt) o.env["TAVELUND_DB"] = std::nullopt;
        platform::spawn({starter::PROGRAMMDATEI.string()}, o);
    } catch (...) {
        logging::error("Neustart fehlgeschlagen", logging::current_exception_text());
    }
}

}  // namespace

void starten() {
    signale_abfangen();
    fs::path base, programmdatei, daten;
    bool gesperrt = false;
    bool db_vom_eintritt = false;
    try {
        std::error_code ec;
        programmdatei = fs::read_symlink("/proc/self/exe", ec);
        base = ec ? fs::current_path() : kern::programmordner_fuer(programmdatei);

        const fs::path standard = base / "daten";
        fs::create_directories(standard);
        daten = datenort::ordner(standard);

        if (!std::getenv("TAVELUND_DB")) {
            ::setenv("TAVELUND_DB", (fs::path(daten) / "buchungen.db").c_str(), 1);
            db_vom_eintritt = true;
        }
        if (!datenort::sperre_holen(daten)) ende(0);
        gesperrt = true;

        ::setenv("TAVELUND_AUTO_NEUSTART", "0", 1);
        setzen_falls_leer("TAVELUND_PORT", "5070");
        setzen_falls_leer("TAVELUND_ICAL_PORT", "5071");

        starter::laden(base, programmdatei);
        starter::prozess_anschliessen(kern::initialisieren(starter::registrierungen(), base));
    } catch (...) {
        // not silent: the user learns why nothing opens, and the marker does not linger
        const std::string bericht = logging::current_exception_text();
        try {
            if (starter::LOGDATEI.empty())
                starter::laden(base.empty() ? fs::current_path() : base, programmdatei);
            starter::log_einrichten();
        } catch (...) {
        }
        starter::meldung("Das Programm konnte nicht gestartet werden:\n\n" +
                         starter::bericht_ende(bericht));
        if (gesperrt) datenort::sperre_freigeben(daten);
        ende(1);
    }

    try {
        starter::main();
    } catch (...) {
        starter::meldung("Unerwarteter Fehler:\n\n" +
                         starter::bericht_ende(logging::current_exception_text()));
    }
    datenort::sperre_freigeben(daten);
    if (kern::NEUSTART.is_set() && datenordner_seite::zeiger_geaendert)
        nachfolger_starten(db_vom_eintritt);
    ende(0);
}

}  // namespace eintritt
