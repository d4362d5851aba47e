/*
 * Answers whether the database may have changed with a number that only counts up. One watching
 * connection for the whole process compares the file's identity and SQLite's data_version with
 * what it saw last. datenstand() keeps that answer per thread for the rest of a web request, and a
 * counter raised by the commit hook ends this early.
 */
#include "core/datenstand.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "core/aenderungen.hpp"
#include "core/pfade.hpp"
#include "lib/web/request.hpp"

namespace kern {

namespace {

struct Schliessen {
    void operator()(sqlite3* h) const { sqlite3_close_v2(h); }
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// One read-only connection that never writes: every commit is another connection's, so
// its `PRAGMA data_version` moves with each of them.
struct Waechter {
    std::mutex mutex;
    std::unique_ptr<sqlite3, Schliessen> con;
    // Declared after `con`, so it is finalized before the connection closes.
    std::unique_ptr<sqlite3_stmt, Schliessen> abfrage;
    std::filesystem::path pfad;
    dev_t dev = 0;
    ino_t ino = 0;
    // -1 means that nothing has been read on this connection yet.
    int64_t version = -1;
    uint64_t stand = 1;

    bool oeffnen(const struct stat& st) {
        abfrage.reset();
        con.reset();
        sqlite3* h = nullptr;
        const int rc = sqlite3_open_v2(DB.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
        // Taken over before the result is checked, because SQLite usually hands out a handle even
        // when opening fails, and it has to be closed.
        con.reset(h);
        if (rc != SQLITE_OK) return false;
        sqlite3_busy_timeout(h, 5000);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(h, "PRAGMA data_version", -1, &s, nullptr) != SQLITE_OK)
            return false;
        abfrage.reset(s);
        pfad = DB;
        dev = st.st_dev;
        ino = st.st_ino;
        version = -1;
        return true;
    }

    std::optional<int64_t> lesen() {
        sqlite3_stmt* s = abfrage.get();
        const int rc = sqlite3_step(s);
        const std::optional<int64_t> v =
            rc == SQLITE_ROW ? std::optional<int64_t>(sqlite3_column_int64(s, 0)) : std::nullopt;
        sqlite3_reset(s);
        return v;
    }
};

// Commits through reported connections of this process: work a request waits for may
// commit on another thread.
std::atomic<uint64_t> g_commits{0};

// The last check of this thread, reused for the rest of its request.
struct Gemerkt {
    uint64_t anfrage = 0;
    uint64_t commits = 0;
    std::string pfad;
    uint64_t stand = 0;
};
thread_local Gemerkt t_gemerkt;

int commit_gesehen(void* con) {
    // Counted before the commit is complete; if it fails after all, the cost is one extra check.
    g_commits.fetch_add(1, std::memory_order_release);
    aenderungen_festhalten(static_cast<sqlite3*>(con));
    return 0;  // the commit goes ahead
}

uint64_t pruefen() {
    static Waechter w;
    std::lock_guard lock(w.mutex);
    struct stat st {};
    if (::stat(DB.c_str(), &st) != 0) {
        w.abfrage.reset();
        w.con.reset();
        return ++w.stand;  // no file: nothing to keep
    }
    // The number goes up before opening. After a failed open `abfrage` is empty, so each further
    // call tries again and gives a new number.
    if (!w.abfrage || w.pfad != DB || w.dev != st.st_dev || w.ino != st.st_ino) {
        ++w.stand;
        if (!w.oeffnen(st)) {
            w.abfrage.reset();
            w.con.reset();
            return w.stand;
        }
    }
    const auto v = w.lesen();
    if (!v) {
        w.abfrage.reset();
        w.con.reset();
        return ++w.stand;
    }
    if (*v != w.version) {
        // The first reading after opening does not count, as the opening did already. In a new
        // process `stand` goes from 1 to 2 on opening, stays 2 when version 7 is read, and becomes
        // 3 at version 8.
        if (w.version != -1) ++w.stand;
        w.version = *v;
    }
    return w.stand;
}

}  // namespace

uint64_t datenstand_frisch() {
    return pruefen();
}

void commits_melden(sqlite3* con) {
    // SQLite keeps one commit hook per connection, so setting another on `con` would silence this
    // one.
    sqlite3_commit_hook(con, commit_gesehen, con);
    aenderungen_verfolgen(con);
}

uint64_t datenstand() {
    const uint64_t anfrage = web::current_request_number();
    // Read before the check: a commit during pruefen() then leaves an older count in the memory,
    // and the next call checks again. Request number 0 is not reused at all.
    const uint64_t commits = g_commits.load(std::memory_order_acquire);
    Gemerkt& g = t_gemerkt;
    if (anfrage != 0 && g.anfrage == anfrage && g.commits == commits && g.pfad == DB.native())
        return g.stand;
    const uint64_t stand = pruefen();
    g.anfrage = anfrage;
    g.commits = commits;
    g.pfad = DB.native();
    g.stand = stand;
    return stand;
}

}  // namespace kern
