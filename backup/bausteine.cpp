/*
 * Provides the building blocks of a backup: file contents, an image of the database, the list of
 * program files with a fingerprint over them, removal of surplus old entries, and a log. List and
 * fingerprint use the same sorted walk, so they cover the same files in the same order. The walk
 * passes over folders it cannot open and logging ignores its own failures, whereas reading a file
 * throws.
 */
#include "backup/bausteine.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <system_error>

#include "lib/platform/read_file.hpp"
#include "lib/platform/sha256.hpp"

namespace sicherung {

namespace {

// The data folder's in-use marker: rewritten every minute, so never part of the program.
constexpr std::string_view BENUTZUNGS_MARKE = "merinta_in_benutzung.json";

// File endings of program files (case-sensitive). The executable is rebuilt from the
// sources, so it is not archived.
constexpr std::array<std::string_view, 14> PROGRAMM_ENDUNGEN = {
    ".cpp", ".hpp", ".html", ".css", ".js", ".png", ".jpg",
    ".ico", ".pdf", ".json", ".bat", ".sh", ".txt", ".md"};

bool beginnt(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

bool endet(std::string_view s, std::string_view e) {
    // The size check comes first because the subtraction is unsigned and would wrap for a shorter
    // name.
    return s.size() >= e.size() && s.substr(s.size() - e.size()) == e;
}

// These are prefixes, so "build-release" is left out as well as "build", and "." covers hidden
// folders. The receipts folder "belege" is skipped only directly under the base; deeper folders of
// that name are entered.
bool ordner_auslassen(const std::string& name, bool oben) {
    for (std::string_view p : {"_sicherung", ".", "build", "node_modules"})
        if (beginnt(name, p)) return true;
    return oben && name == "belege";
}

bool programmdatei(const std::string& name) {
    // These names are tested before the endings, since the marker ends in ".json" and would pass
    // as a program file.
    if (beginnt(name, "mail_einrichtung") || beginnt(name, "gaeste_import_vorschau") ||
        name == BENUTZUNGS_MARKE)
        return false;
    return std::any_of(PROGRAMM_ENDUNGEN.begin(), PROGRAMM_ENDUNGEN.end(),
                       [&](std::string_view e) { return endet(name, e); });
}

// The walk's state: exclusions as canonical paths, compared with each entry's canonical
// path, which follows from its folder's because linked folders are not entered.
struct Gang {
    // The references belong to the caller and must outlive the walk. `relative` may be null;
    // otherwise it grows in step with `out`, so equal indexes mean the same file.
    const std::vector<fs::path>& ohne;
    std::vector<fs::path>& out;
    std::vector<std::string>* relative;

    bool ausgenommen(const fs::path& kanonisch) const {
        // Only whole paths match. Excluding a folder still removes everything below it, because it
        // is then not entered.
        return std::find(ohne.begin(), ohne.end(), kanonisch) != ohne.end();
    }

    // `rel`: the folder's path relative to the base, "" or ending in "/".
    void gehen(const fs::path& ordner, const fs::path& kanonisch, const std::string& rel) {
        std::vector<std::string> dateien, unterordner;
        std::error_code ec;
        fs::directory_iterator it(ordner, ec), ende;
        // A folder that cannot be opened adds nothing and does not stop the rest of the walk.
        if (ec) return;
        for (; it != ende; it.increment(ec)) {
            if (ec) return;
            const std::string name = it->path().filename().string();
            std::error_code e;
            // Links are tested first because is_directory follows them; a linked folder would
            // otherwise be entered and could lead back into the walk.
            if (it->is_symlink(e)) {
                // linked files count, linked folders are not entered
                if (it->is_regular_file(e) && programmdatei(name)) dateien.push_back(name);
            } else if (it->is_directory(e)) {
                if (!ordner_auslassen(name, rel.empty())) unterordner.push_back(name);
            } else if (it->is_regular_file(e) && programmdatei(name)) {
                dateien.push_back(name);
            }
        }
        // Directory listings come in no fixed order; sorting keeps the list, and with it the
        // fingerprint, the same from run to run.
        std::sort(dateien.begin(), dateien.end());
        std::sort(unterordner.begin(), unterordner.end());
        for (const std::string& d : dateien) {
            if (ausgenommen(kanonisch / d)) continue;
            out.push_back(ordner / d);
            if (relative) relative->push_back(rel + d);
        }
        for (const std::string& u : unterordner) {
            if (ausgenommen(kanonisch / u)) continue;
            // The relative path grows by one folder: from "" to "annual/", which gives
            // "annual/kopf.cpp" for a file in it.
            gehen(ordner / u, kanonisch / u, rel + u + "/");
        }
    }
};

void gehen(const fs::path& base, const std::vector<fs::path>& ohne, std::vector<fs::path>& out,
           std::vector<std::string>* relative) {
    std::error_code ec;
    // Resolved once here; the walk only appends names to it. If that fails, the path is used as
    // given.
    fs::path kanonisch = fs::weakly_canonical(base, ec);
    if (ec) kanonisch = base;
    Gang{ohne, out, relative}.gehen(base, kanonisch, "");
}

}  // namespace

std::string datei_lesen(const fs::path& p) {
    std::optional<std::string> s = platform::read_file(p);
    // Throwing keeps an unreadable file from passing as an empty one.
    if (!s) throw std::system_error(errno, std::generic_category(), p.string());
    return std::move(*s);
}

sql::Image db_bytes(const fs::path& db_pfad) {
    // read-only by flag, never as a URI: "#", "?" or "%" in the path stay part of the name
    sql::Connection::Options o;
    o.read_only = true;
    // An absolute path starts with "/", so it cannot be taken for a special SQLite name such as
    // ":memory:".
    sql::Connection live = sql::Connection::open(fs::absolute(db_pfad).string(), o);
    return sql::image_of(live);
}

std::vector<fs::path> programm_dateien(const fs::path& base, const std::vector<fs::path>& ohne) {
    std::vector<fs::path> out;
    gehen(base, ohne, out, nullptr);
    return out;
}

// Hashes each relative path and its contents, so a renamed file changes the result but moving the
// whole base folder does not. The first 16 hex digits, 64 bits, are returned. A file that vanishes
// after the walk makes this throw.
std::string programm_stand(const fs::path& base, const std::vector<fs::path>& ohne) {
    std::vector<fs::path> pfade;
    std::vector<std::string> relative;
    gehen(base, ohne, pfade, &relative);
    platform::Sha256 h;
    for (size_t i = 0; i < pfade.size(); ++i) {
        h.update(relative[i]);
        h.update(datei_lesen(pfade[i]));
    }
    return h.hex().substr(0, 16);
}

void aufraeumen(const fs::path& ordner, std::string_view praefix, size_t behalten) {
    std::vector<std::string> namen;
    std::error_code ec;
    fs::directory_iterator it(ordner, ec), ende;
    if (ec) return;
    for (; it != ende; it.increment(ec)) {
        if (ec) return;
        std::string n = it->path().filename().string();
        if (beginnt(n, praefix)) namen.push_back(std::move(n));
    }
    // The first names in text order are deleted, so the oldest go only if the part after the
    // prefix sorts by time.
    std::sort(namen.begin(), namen.end());
    // Also guards the unsigned subtraction below. With 5 names and 3 to keep, entries 0 and 1 are
    // removed.
    if (namen.size() <= behalten) return;
    for (size_t i = 0; i < namen.size() - behalten; ++i) {
        fs::remove(ordner / namen[i], ec);
        if (ec) return;
    }
}

std::string ortszeit(platform::TimePoint t, const char* format) {
    const std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    ::localtime_r(&s, &tm);
    char buf[64];
    // strftime returns 0 when the text does not fit into the 64 bytes, which gives an empty
    // string.
    const size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

void protokoll(const fs::path& ziel, std::string_view text) {
    const std::string zeile =
        ortszeit(platform::now(), "%d.%m.%Y %H:%M:%S") + "  " + std::string(text) + "\n";
    // O_APPEND puts each write at the current end of the file, so earlier entries are not
    // overwritten.
    const int fd = ::open((ziel / "Sicherungsprotokoll.txt").c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    size_t done = 0;
    while (done < zeile.size()) {
        const ssize_t n = ::write(fd, zeile.data() + done, zeile.size() - done);
        // An interrupted write is repeated and a partial one continues at `done`; any other
        // failure drops the rest of the line.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

}  // namespace sicherung
