#pragma once
// The launcher: settings, process log and message box, the single-instance protocol, the
// app-mode window and the main loop that carries a run from its first log line to its end.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/platform/process.hpp"

namespace starter {

// Settings, fixed by laden().
extern std::filesystem::path BASE;
extern int PORT;
extern int ICAL_PORT;
extern std::string URL;
extern std::filesystem::path LOGDATEI;
extern int OHNE_FENSTER_ENDE;
// The executable by its path in the program folder (a rebuild replaces the file there).
extern std::filesystem::path PROGRAMMDATEI;

// Reads the environment once and makes `base` the working folder.
void laden(const std::filesystem::path& base, const std::filesystem::path& programmdatei);

// Log file "tavelund.log" in BASE with one older generation; stdout and stderr lead there.
void log_einrichten();
// Logs `text` as ERROR and shows it in an error box; without a box it goes to stdout.
void meldung(const std::string& text, const std::string& titel = "Tavelund-Buchungen");
// The last 1500 characters of a failure report.
std::string bericht_ende(const std::string& bericht);

// Newest modification time of the program files: page templates anywhere below `base`
// (outside "_sicherung*", ".*", "static*", build trees and node_modules) and the executable.
// With `schwelle`, the walk stops at the first file newer than it.
double stand_der_dateien(const std::filesystem::path& base,
                         const std::filesystem::path& programmdatei,
                         std::optional<double> schwelle = std::nullopt);
double stand_der_dateien();

// Single instance on the web port.
bool laeuft_schon();
bool laufendes_veraltet();
bool laufendes_beenden();

// App-mode browser window.
std::optional<platform::Child> fenster_oeffnen();
void fenster_schliessen(std::optional<platform::Child>& fenster);

// One pass of the supervision: what the main loop observed, and what follows from it.
struct Beobachtung {
    bool ende = false;             // the end event is set
    bool fenster_da = false;       // a window process is watched
    bool fenster_beendet = false;  // ... and it has ended
    double jetzt = 0;
    double t0 = 0;       // right after the window was opened
    double zuletzt = 0;  // last sign of life, 0 before the first
    int ohne_fenster_ende = 150;
};
struct Schritt {
    std::string grund;              // end reason; empty while the run goes on
    bool fenster_aufgeben = false;  // the window ended at once: watch signs of life only
};
Schritt pruefen(const Beobachtung& b);

// The run: probe, servers, background work, window, supervision, shutdown.
void main();

}  // namespace starter
