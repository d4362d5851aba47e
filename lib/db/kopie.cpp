#include "lib/db/kopie.hpp"

#include <memory>
#include <thread>

namespace sql {

namespace {

struct BackupDeleter {
    void operator()(sqlite3_backup* b) const { sqlite3_backup_finish(b); }
};

struct SqliteFree {
    void operator()(unsigned char* p) const { sqlite3_free(p); }
};

}  // namespace

void copy_database(Connection& from, Connection& to, std::chrono::milliseconds patience) {
    std::unique_ptr<sqlite3_backup, BackupDeleter> b(
        sqlite3_backup_init(to.handle(), "main", from.handle(), "main"));
    if (!b) throw Error(sqlite3_errcode(to.handle()), sqlite3_errmsg(to.handle()));
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int rc;
    while ((rc = sqlite3_backup_step(b.get(), -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (rc != SQLITE_DONE) throw Error(rc, sqlite3_errstr(rc));
    const int fin = sqlite3_backup_finish(b.release());
    if (fin != SQLITE_OK) throw Error(fin, sqlite3_errmsg(to.handle()));
}

std::string serialize(Connection& c) {
    sqlite3_int64 n = 0;
    std::unique_ptr<unsigned char, SqliteFree> p(sqlite3_serialize(c.handle(), "main", &n, 0));
    if (!p) {
        // an empty database has no pages to give
        if (n == 0 && sqlite3_errcode(c.handle()) == SQLITE_OK) return {};
        throw Error(SQLITE_NOMEM, "Datenbank kann nicht gelesen werden");
    }
    return std::string(reinterpret_cast<const char*>(p.get()), static_cast<size_t>(n));
}

}  // namespace sql
