#include "core/aenderungen.hpp"

// Debian's SQLite is built with the pre-update hook; its declaration asks for this.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace kern {

namespace {

// Beyond this many rows, reading everything again is as quick.
constexpr size_t HOECHSTENS = 50000;

struct Eintrag {
    uint64_t nummer = 0;
    Dateistand vorher;  // the commit moves the counter on by one from here
    std::vector<Zeile> zeilen;
};

struct Verbindung {
    std::vector<Zeile> offen;  // changed in the open transaction
    bool zu_viele = false;
    int ausgelagert = 0;  // pages written out before a commit, so far
    // The entry of the last commit when nothing was changed since: a rollback now means
    // that commit failed.
    std::optional<uint64_t> letzter;
};

struct Buch {
    std::mutex mutex;
    std::unordered_map<sqlite3*, Verbindung> verbindungen;
    std::deque<Eintrag> eintraege;
    size_t zeilen = 0;
    uint64_t naechste = 1;
};

Buch& buch() {
    static Buch b;
    return b;
}

int ausgelagert(sqlite3* con) {
    int jetzt = 0, hoechst = 0;
    if (sqlite3_db_status(con, SQLITE_DBSTATUS_CACHE_SPILL, &jetzt, &hoechst, 0) != SQLITE_OK)
        return -1;
    return jetzt;
}

uint32_t zahl(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The file as it is on disk; without opening it a second time, which would give up the
// locks SQLite holds on it.
std::optional<Dateistand> lesen(sqlite3* con) {
    const char* name = sqlite3_db_filename(con, "main");
    struct stat st {};
    if (!name || !*name || ::stat(name, &st) != 0) return std::nullopt;
    sqlite3_file* datei = nullptr;
    if (sqlite3_file_control(con, "main", SQLITE_FCNTL_FILE_POINTER, &datei) != SQLITE_OK ||
        !datei || !datei->pMethods)
        return std::nullopt;
    std::array<unsigned char, 100> kopf{};
    if (datei->pMethods->xRead(datei, kopf.data(), kopf.size(), 0) != SQLITE_OK)
        return std::nullopt;
    // Rollback journal (versions 1), and a counter that is valid for this file.
    if (kopf[18] != 1 || kopf[19] != 1 || zahl(&kopf[24]) != zahl(&kopf[92])) return std::nullopt;
    return Dateistand{st.st_dev, st.st_ino, zahl(&kopf[24])};
}

void geaendert(void* p, int art, const char* db, const char* tabelle, sqlite3_int64 id) {
    if (std::strcmp(db, "main") != 0) return;
    Buch& b = buch();
    std::lock_guard lock(b.mutex);
    Verbindung& v = b.verbindungen[static_cast<sqlite3*>(p)];
    v.letzter.reset();
    if (v.offen.size() >= HOECHSTENS) {
        v.zu_viele = true;
        return;
    }
    v.offen.push_back({tabelle, id, art});
}

void vorher(void*, sqlite3*, int, const char*, const char*, sqlite3_int64, sqlite3_int64) {}

void zurueckgerollt(void* p) {
    auto* con = static_cast<sqlite3*>(p);
    const int seiten = ausgelagert(con);
    Buch& b = buch();
    std::lock_guard lock(b.mutex);
    Verbindung& v = b.verbindungen[con];
    v.offen.clear();
    v.zu_viele = false;
    v.ausgelagert = seiten;
    if (v.letzter) {
        std::erase_if(b.eintraege, [&](const Eintrag& e) { return e.nummer == *v.letzter; });
        v.letzter.reset();
    }
}

}  // namespace

void aenderungen_verfolgen(sqlite3* con) {
    const int seiten = ausgelagert(con);
    {
        Buch& b = buch();
        std::lock_guard lock(b.mutex);
        b.verbindungen[con] = Verbindung{{}, false, seiten, std::nullopt};
    }
    sqlite3_update_hook(con, geaendert, con);
    sqlite3_rollback_hook(con, zurueckgerollt, con);
    // A DELETE without WHERE would empty the table at once and report none of its rows;
    // while a pre-update hook is set, SQLite deletes them one by one, each reported.
    sqlite3_preupdate_hook(con, vorher, nullptr);
    // A file's counter only grows: entries at or beyond it belong to an earlier file at this
    // place (written anew, or a new file on a reused inode) and would answer for the new one.
    // Dropping one too many only costs a full comparison.
    if (const std::optional<Dateistand> jetzt = lesen(con)) {
        Buch& b = buch();
        std::lock_guard lock(b.mutex);
        std::erase_if(b.eintraege, [&](const Eintrag& e) {
            const bool alt = e.vorher.dev == jetzt->dev && e.vorher.ino == jetzt->ino &&
                             e.vorher.zaehler >= jetzt->zaehler;
            if (alt) b.zeilen -= e.zeilen.size();
            return alt;
        });
    }
}

void aenderungen_festhalten(sqlite3* con) {
    // The connection holds the write lock: no other commit comes between the counter read
    // now and this commit, unless pages were written out already, which moves the counter
    // early.
    const int seiten = ausgelagert(con);
    const std::optional<Dateistand> stand = lesen(con);
    Buch& b = buch();
    std::lock_guard lock(b.mutex);
    Verbindung& v = b.verbindungen[con];
    std::vector<Zeile> zeilen = std::move(v.offen);
    const bool zu_viele = v.zu_viele;
    const bool frueh_geschrieben = seiten != v.ausgelagert || seiten < 0;
    v.offen.clear();
    v.zu_viele = false;
    v.ausgelagert = seiten;
    // Without changed rows the file may stay as it is; and a commit left out is a gap.
    if (zeilen.empty() || zu_viele || frueh_geschrieben || !stand) return;
    b.zeilen += zeilen.size();
    b.eintraege.push_back({b.naechste, *stand, std::move(zeilen)});
    v.letzter = b.naechste++;
    while (b.eintraege.size() > 1000 || b.zeilen > HOECHSTENS) {
        b.zeilen -= b.eintraege.front().zeilen.size();
        b.eintraege.pop_front();
    }
}

std::optional<Dateistand> dateistand(sqlite3* con) {
    return lesen(con);
}

std::optional<std::vector<Zeile>> aenderungen_zwischen(const Dateistand& von,
                                                       const Dateistand& bis) {
    if (von.dev != bis.dev || von.ino != bis.ino) return std::nullopt;
    std::vector<Zeile> out;
    Buch& b = buch();
    std::lock_guard lock(b.mutex);
    if (bis.zaehler - von.zaehler > b.eintraege.size()) return std::nullopt;
    for (Dateistand jetzt = von; jetzt.zaehler != bis.zaehler; ++jetzt.zaehler) {
        const Eintrag* gefunden = nullptr;
        for (const auto& e : b.eintraege) {
            if (e.vorher != jetzt) continue;
            if (gefunden) return std::nullopt;  // two claim the same commit
            gefunden = &e;
        }
        if (!gefunden) return std::nullopt;
        out.insert(out.end(), gefunden->zeilen.begin(), gefunden->zeilen.end());
        if (out.size() > HOECHSTENS) return std::nullopt;
    }
    return out;
}

}  // namespace kern
