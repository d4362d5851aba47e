/*
 * Determines how recent the program is: the latest modification time of the executable and the
 * .html files below the base folder, in seconds since the epoch. The overload without arguments
 * uses the launcher's globals.
 */
#include <sys/stat.h>

#include "launcher/starter.hpp"

namespace starter {

namespace fs = std::filesystem;

namespace {

bool beginnt(const std::string& s, std::string_view p) {
    return s.rfind(p, 0) == 0;
}

// Backups, hidden folders, static files, build trees and installed packages do not date
// the program.
bool ausgelassen(const fs::path& ordner) {
    const std::string n = ordner.filename().string();
    if (beginnt(n, "_sicherung") || beginnt(n, ".") || beginnt(n, "static")) return true;
    if (n == "node_modules") return true;
    std::error_code ec;
    // A folder that holds this file is a CMake build tree.
    return fs::exists(ordner / "CMakeCache.txt", ec);
}

double mtime(const fs::path& p) {
    struct stat st {};
    // -1 is below the starting value 0.0, so an unreadable file does not become the newest.
    if (::stat(p.c_str(), &st) != 0) return -1;
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

bool ist_vorlage(const fs::path& p) {
    const std::string n = p.filename().string();
    // The length check comes first because size() - 5 would wrap around for shorter names.
    return n.size() >= 5 && n.compare(n.size() - 5, 5, ".html") == 0;
}

}  // namespace

// With `schwelle` the search stops at the first time above it; the result then only shows that
// something is newer and need not be the latest time. Without it the whole tree is walked.
double stand_der_dateien(const fs::path& base, const fs::path& programmdatei,
                         std::optional<double> schwelle) {
    double neueste = 0.0;
    auto nehmen = [&](double t) {
        if (t > neueste) neueste = t;
        return schwelle && t > *schwelle;
    };
    if (!programmdatei.empty() && nehmen(mtime(programmdatei))) return neueste;

    std::error_code ec;
    fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, ec);
    const fs::recursive_directory_iterator ende;
    while (!ec && it != ende) {
        std::error_code e;
        if (it->is_directory(e) && !it->is_symlink(e)) {
            // Must happen before the increment below, which would otherwise descend into the
            // folder.
            if (ausgelassen(it->path())) it.disable_recursion_pending();
        } else if (ist_vorlage(it->path())) {
            if (nehmen(mtime(it->path()))) return neueste;
        }
        it.increment(ec);
        if (ec) {
            // a folder that cannot be listed is skipped, the walk goes on
            ec.clear();
            if (it == ende) break;
        }
    }
    return neueste;
}

double stand_der_dateien() {
    return stand_der_dateien(BASE, PROGRAMMDATEI);
}

}  // namespace starter
