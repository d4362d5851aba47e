/*
 * Finds the per-user pointer file, reads and writes the folder path in it, and shows messages to
 * the user. ordner and ordner_setzen both locate the file through konfig, so a stored choice is
 * found again as long as the environment variables stay the same.
 */
#include "launcher/datenort.hpp"

#include <cstdio>
#include <cstdlib>

#include "lib/platform/atomic_file.hpp"
#include "lib/platform/message_box.hpp"
#include "lib/platform/read_file.hpp"

namespace datenort {

namespace fs = std::filesystem;

namespace {

// A variable that is set but empty counts as unset, so konfig moves on to the next candidate.
const char* umgebung(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

std::string trimmen(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    const auto a = s.find_first_not_of(ws);
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

}  // namespace

fs::path konfig() {
    fs::path basis;
    if (const char* v = umgebung("LOCALAPPDATA")) {
        basis = v;
    } else if (const char* a = umgebung("APPDATA")) {
        basis = a;
    } else if (const char* h = umgebung("HOME")) {
        basis = h;
    } else {
        basis = fs::current_path();
    }
    return basis / "Merinta" / "datenordner.txt";
}

std::string ordner(const fs::path& standard) {
    // A missing pointer file and a blank one both mean that nothing was chosen.
    const std::string gewaehlt = trimmen(platform::read_file(konfig()).value_or(""));
    if (!gewaehlt.empty()) {
        std::error_code ec;
        // With the error code, a folder that cannot be queried gives false instead of an
        // exception.
        if (fs::is_directory(gewaehlt, ec)) return gewaehlt;
        // The pointer file is left as it is, so the next start tries the chosen folder again.
        meldung("Der gewählte Datenordner ist nicht erreichbar:\n" + gewaehlt +
                "\n\nIst die Dropbox bzw. das Laufwerk verbunden? Merinta startet jetzt mit den "
                "Daten auf diesem PC.");
    }
    fs::create_directories(standard);
    return standard.string();
}

void ordner_setzen(const std::string& pfad) {
    const fs::path datei = konfig();
    fs::create_directories(datei.parent_path());
    // a crash while writing must not leave a half path behind
    platform::write_file_atomic(datei, pfad);
}

bool meldung(const std::string& text, bool jaNein) {
    const auto antwort = platform::message_box(
        text, "Merinta", jaNein ? platform::BoxKind::question : platform::BoxKind::info);
    // Without an answer from the box, the text goes to standard output instead.
    if (antwort) return *antwort;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (!jaNein) return false;
    const char* unbeaufsichtigt = umgebung("TAVELUND_ANTWORT");
    return unbeaufsichtigt && std::string(unbeaufsichtigt) == "ja";
}

}  // namespace datenort
