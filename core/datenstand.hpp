#pragma once
// Change detection for per-process caches of database contents.
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

struct sqlite3;

namespace kern {

// A number that changes whenever the database may have changed since the last call: a
// commit by any connection of this or another process, or DB naming another file. Equal
// numbers mean unchanged contents. Never 0. Within one web request it is checked once, so
// a page reads one state throughout; a commit of this process (commits_melden) ends that.
uint64_t datenstand();
// The same number checked now, also within a request that checked already.
uint64_t datenstand_frisch();

// Lets datenstand see commits made through `con` at once: within one web request the
// change check runs once, and again after such a commit. Also follows the rows they
// change (core/aenderungen.hpp).
void commits_melden(sqlite3* con);

// True while this thread works inside a Bindung: its own uncommitted writes are not seen
// by datenstand, so caches are bypassed there.
bool gebunden();

// A value read from the database, kept while the database stays unchanged.
template <class T>
class JeDatenstand {
  public:
    template <class Laden>
    std::shared_ptr<const T> holen(Laden&& laden) {
        if (gebunden()) return std::make_shared<const T>(laden());
        const uint64_t stand = datenstand();
        {
            std::lock_guard lock(mutex_);
            if (wert_ && stand_ == stand) return wert_;
        }
        auto neu = std::make_shared<const T>(laden());
        std::lock_guard lock(mutex_);
        stand_ = stand;
        wert_ = neu;
        return neu;
    }

  private:
    std::mutex mutex_;
    uint64_t stand_ = 0;
    std::shared_ptr<const T> wert_;
};

}  // namespace kern
