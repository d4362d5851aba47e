#pragma once
// Pages that list every stay of the years read the database file nearly whole, and in an
// order the file does not keep: through SQLite's small page cache most pages would be copied
// in again on every view, more of them the larger the file. While an Abgebildet lives, the
// reads of this thread's idle connection take the pages mapped in place instead; the mapping
// ends with it, so no memory stays held for the file between pages.
#include "core/datenbank.hpp"
#include "core/datenstand.hpp"

namespace kern {

class Abgebildet {
  public:
    Abgebildet() {
        if (gebunden()) return;  // the owner's connection is not changed
        auf_verbindung([](sql::Connection& c) { c.script("PRAGMA mmap_size=1073741824"); });
        an_ = true;
    }
    ~Abgebildet() {
        if (!an_) return;
        try {
            auf_verbindung([](sql::Connection& c) { c.script("PRAGMA mmap_size=0"); });
        } catch (...) {
            // the mapping then ends when the connection closes
        }
    }
    Abgebildet(const Abgebildet&) = delete;
    Abgebildet& operator=(const Abgebildet&) = delete;

  private:
    bool an_ = false;
};

}  // namespace kern
