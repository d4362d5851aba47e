#pragma once
// Small trees of files and SQLite files for the backup tests.
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "lib/db/sqlite.hpp"
#include "lib/platform/clock.hpp"

namespace sicherungstest {

namespace fs = std::filesystem;

inline void schreiben(const fs::path& p, const std::string& inhalt) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << inhalt;
}

// A database file with one table of accounts.
inline void konten_anlegen(const fs::path& db, int anzahl = 10, int betrag = 100) {
    sql::Connection c = sql::Connection::open(db);
    c.script("CREATE TABLE konten(id INTEGER PRIMARY KEY, betrag INTEGER)");
    for (int i = 0; i < anzahl; ++i) c.execute("INSERT INTO konten(betrag) VALUES(?)", {betrag});
    c.commit();
}

inline void einfuegen(const fs::path& db, int betrag) {
    sql::Connection c = sql::Connection::open(db);
    c.execute("INSERT INTO konten(betrag) VALUES(?)", {betrag});
    c.commit();
}

// Local time as a clock value.
inline platform::TimePoint ortszeit(int j, int mo, int t, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = j - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = t;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// The program clock pinned for the lifetime of the object.
struct Uhr {
    explicit Uhr(platform::TimePoint t) { platform::set_fixed_now(t); }
    void stellen(platform::TimePoint t) { platform::set_fixed_now(t); }
    ~Uhr() { platform::set_fixed_now(std::nullopt); }
};

}  // namespace sicherungstest
