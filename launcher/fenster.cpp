/*
 * Opens the program's page in a browser window with a profile folder of its own, and closes that
 * window again. The profile path ties the two together: it is passed on the command line at
 * opening, and fenster_schliessen searches the command lines for it. BASE and URL must be set
 * before.
 */
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "launcher/starter.hpp"
#include "lib/platform/log.hpp"
#include "lib/platform/message_box.hpp"

namespace starter {

namespace fs = std::filesystem;

namespace {

const char* umgebung(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// The started process may have exited while others with the same profile go on, so both sources
// are combined; the set removes duplicates.
std::set<pid_t> pids(const fs::path& profil, std::optional<platform::Child>& fenster) {
    std::set<pid_t> ids = platform::pids_with_cmdline_containing(profil.string());
    if (fenster && fenster->running()) ids.insert(fenster->pid());
    return ids;
}

// App-mode browser window.
std::optional<std::string> browser_finden() {
    // An explicit setting wins and is not looked up on the path.
    if (const char* b = umgebung("TAVELUND_BROWSER")) return std::string(b);
    for (const char* name : {"msedge", "chrome", "google-chrome", "chromium", "chromium-browser"}) {
        if (const auto p = platform::find_on_path(name)) return p->string();
    }
    return std::nullopt;
}

fs::path fensterprofil() {
    const char* lokal = umgebung("LOCALAPPDATA");
    return (lokal ? fs::path(lokal) : BASE) / "TavelundBuchung" / "fenster";
}

}  // namespace

std::optional<platform::Child> fenster_oeffnen() {
    const auto browser = browser_finden();
    const bool aus = umgebung("TAVELUND_KEIN_FENSTER") != nullptr;
    // Two cases return no child process: with windows turned off nothing is opened, and without a
    // browser found here the default browser gets the URL.
    if (!browser || aus) {
        if (!aus) platform::open_in_default_browser(URL);
        return std::nullopt;
    }
    const fs::path profil = fensterprofil();
    fs::create_directories(profil);
    std::vector<std::string> argv{*browser,
                                  "--app=" + URL,
                                  "--user-data-dir=" + profil.string(),
                                  "--no-first-run",
                                  "--no-default-browser-check",
                                  "--disable-background-mode",
                                  "--disable-features=Translate",
                                  "--window-size=1280,900"};
    if (const char* extra = umgebung("TAVELUND_BROWSER_ARGS")) {
        // Splits at whitespace only, so quotes do not hold an argument together.
        std::istringstream in(extra);
        for (std::string w; in >> w;) argv.push_back(w);
    }
    logging::info("Fenster: " + *browser);
    return platform::spawn(argv);
}

void fenster_schliessen(std::optional<platform::Child>& fenster) {
    try {
        const fs::path profil = fensterprofil();
        // Asks politely first and then forces. The processes are collected anew in each round, so
        // SIGKILL goes only to those still found two seconds after SIGTERM, and the function
        // returns early when none is left.
        for (const int signal : {SIGTERM, SIGKILL}) {
            const std::set<pid_t> ids = pids(profil, fenster);
            if (ids.empty()) return;
            for (const pid_t id : ids) platform::send_signal(id, signal);
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
    } catch (...) {
        logging::error("Fenster schließen", logging::current_exception_text());
    }
}

}  // namespace starter
