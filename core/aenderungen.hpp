#pragma once
// The rows changed by commits of this process's own connections, so that a cache of
// database contents can read again only those rows. A commit made anywhere else (another
// process, a connection not opened through kern::db) leaves a gap, and the cache then has
// to read everything.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace kern {

// Follows the row changes made through `con` (commits_melden does this).
void aenderungen_verfolgen(sqlite3* con);
// Called from the commit hook of `con`, before the commit completes.
void aenderungen_festhalten(sqlite3* con);

// One state of the database file: which file, and its change counter, which every commit
// that changes the file moves on by one.
struct Dateistand {
    dev_t dev = 0;
    ino_t ino = 0;
    uint32_t zaehler = 0;
    bool operator==(const Dateistand&) const = default;
};
// The state `con` reads; only inside a read transaction that has read already (the lock
// keeps the counter still), and only for a file in rollback journal mode.
std::optional<Dateistand> dateistand(sqlite3* con);

// An update that gives a row another id is reported under the new id alone.
struct Zeile {
    std::string tabelle;
    int64_t id = 0;
    int art = 0;  // SQLITE_INSERT, SQLITE_UPDATE or SQLITE_DELETE
};
// Every row that commits between the two states changed (maybe a few more), when all of
// those commits came through followed connections; nothing otherwise.
std::optional<std::vector<Zeile>> aenderungen_zwischen(const Dateistand& von,
                                                       const Dateistand& bis);

}  // namespace kern
