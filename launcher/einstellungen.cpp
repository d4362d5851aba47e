/*
 * Holds the launcher's settings as globals and provides its log setup and error messages. laden
 * fills the globals from the environment and must run before log_einrichten, which needs LOGDATEI.
 */
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "launcher/starter.hpp"
#include "lib/platform/log.hpp"
#include "lib/platform/message_box.hpp"

namespace starter {

namespace fs = std::filesystem;

fs::path BASE;
int PORT = 5000;
int ICAL_PORT = 5001;
std::string URL = "http://127.0.0.1:5000";
fs::path LOGDATEI;
int OHNE_FENSTER_ENDE = 150;
fs::path PROGRAMMDATEI;

namespace {

// A value that is no whole decimal number counts as unset.
int ganzzahl(const char* name, int standard) {
    const char* v = std::getenv(name);
    if (!v || !*v) return standard;
    const std::string_view s(v);
    int n = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), n);
    // The whole text must be consumed: "5070" gives 5070, while "5070x", " 5070" and a number too
    // large for int give the default.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return standard;
    return n;
}

}  // namespace

void laden(const fs::path& base, const fs::path& programmdatei) {
    // Made absolute before the working directory changes below, since a relative path is resolved
    // against it.
    BASE = fs::absolute(base);
    PROGRAMMDATEI = programmdatei;
    PORT = ganzzahl("TAVELUND_PORT", 5000);
    ICAL_PORT = ganzzahl("TAVELUND_ICAL_PORT", 5001);
    URL = "http://127.0.0.1:" + std::to_string(PORT);
    LOGDATEI = BASE / "tavelund.log";
    OHNE_FENSTER_ENDE = ganzzahl("TAVELUND_ENDE_NACH", 150);
    std::error_code ec;
    fs::current_path(BASE, ec);
}

void log_einrichten() {
    logging::setup(LOGDATEI, 1000000);
}

// Logs first, so the text is kept even if no box can be shown; standard output is the fallback.
void meldung(const std::string& text, const std::string& titel) {
    logging::error(text);
    if (platform::message_box(text, titel, platform::BoxKind::error)) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Keeps the last 1500 bytes: a report of 2000 bytes starts at byte 500.
std::string bericht_ende(const std::string& bericht) {
    return bericht.size() > 1500 ? bericht.substr(bericht.size() - 1500) : bericht;
}

}  // namespace starter
