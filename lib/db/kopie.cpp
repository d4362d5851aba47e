/*
 * Copies a whole SQLite database into another connection, or into a memory buffer that then serves
 * as the database's file image. The image is made by opening an in-memory database on top of the
 * buffer and running the same copy into it. If the buffer proves too small, the attempt is thrown
 * away and repeated with twice the room.
 */
#include "lib/db/kopie.hpp"

#include <memory>
#include <thread>

namespace sql {

namespace {

struct BackupDeleter {
    void operator()(sqlite3_backup* b) const { sqlite3_backup_finish(b); }
};

}  // namespace

void copy_database(Connection& from, Connection& to, std::chrono::milliseconds patience) {
    std::unique_ptr<sqlite3_backup, BackupDeleter> b(
        sqlite3_backup_init(to.handle(), "main", from.handle(), "main"));
    if (!b) throw Error(sqlite3_errcode(to.handle()), sqlite3_errmsg(to.handle()));
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int rc;
    // -1 asks for all pages in one step; a busy or locked database is tried again every 20 ms.
    while ((rc = sqlite3_backup_step(b.get(), -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // When the patience runs out, the last busy or locked code ends up here as the error.
    if (rc != SQLITE_DONE) throw Error(rc, sqlite3_errstr(rc));
    // Releasing the pointer first keeps the deleter from finishing the backup a second time.
    const int fin = sqlite3_backup_finish(b.release());
    if (fin != SQLITE_OK) throw Error(fin, sqlite3_errmsg(to.handle()));
}

Image image_of(Connection& live, std::chrono::milliseconds patience) {
    const auto zahl = [&](const char* pragma) {
        return static_cast<std::size_t>(live.query_one(pragma)->operator[](0).as_int());
    };
    // With 1000 pages of 4096 bytes the first buffer holds 1256 pages, 5,144,576 bytes.
    const std::size_t seite = zahl("PRAGMA page_size");
    // room for what writers add until the copy starts; a copy that does not fit is retried
    std::size_t platz = (zahl("PRAGMA page_count") + 256) * seite;
    for (int versuch = 0;; ++versuch) {
        Image bild;
        bild.buffer_ = platform::LargeBuffer(platz);
        // Declared after the image, so the connection closes before the buffer is freed when an
        // attempt fails.
        Connection speicher = Connection::open(":memory:", Connection::Options{});
        auto* puffer = reinterpret_cast<unsigned char*>(bild.buffer_.data());
        // With no flags set, SQLite neither frees nor enlarges the buffer; running out of room
        // shows up as SQLITE_FULL.
        const int rc = sqlite3_deserialize(speicher.handle(), "main", puffer, 0,
                                           static_cast<sqlite3_int64>(bild.buffer_.capacity()), 0);
        if (rc != SQLITE_OK) throw Error(rc, sqlite3_errmsg(speicher.handle()));
        try {
            copy_database(live, speicher, patience);
        } catch (const Error& e) {
            // Only a full buffer is retried, three times at most, so the last attempt has eight
            // times the first size.
            if (e.code != SQLITE_FULL || versuch == 3) throw;
            platz *= 2;
            continue;
        }
        sqlite3_int64 n = 0;
        // NOCOPY returns the memory in use instead of a copy, so the pointer must be the buffer's
        // own start.
        const unsigned char* p =
            sqlite3_serialize(speicher.handle(), "main", &n, SQLITE_SERIALIZE_NOCOPY);
        if (n > 0 && p != puffer) throw Error(SQLITE_ERROR, "Datenbankabbild nicht im Puffer");
        bild.size_ = static_cast<std::size_t>(n);
        return bild;
    }
}

}  // namespace sql
