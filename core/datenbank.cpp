/*
 * Runs SQL for the rest of the program on one idle connection per thread, so that a single call
 * does not pay for opening the database. Each call borrows its connection through a Leihe, which
 * picks the one set by a Bindung if there is one and the thread's idle one otherwise. That choice
 * also decides who commits: the call itself on the idle connection, the owner of the Bindung on a
 * bound one. The second half holds the table script and the list of columns added on top of it,
 * which spalten_migrieren applies to a database whose tables exist already.
 */
#include "core/datenbank.hpp"

#include "core/datenstand.hpp"
#include "core/pfade.hpp"

#include <sys/stat.h>

#include <filesystem>

namespace kern {

sql::Connection db() {
    sql::Connection con = sql::Connection::open(DB);
    // Registered before the caller gets the connection, so even its first commit is seen by
    // datenstand and by the log of changed rows.
    commits_melden(con.handle());
    return con;
}

namespace {

// Opening a connection costs a schema parse (hundreds of microseconds), so single-call
// reads and writes reuse an idle connection of their own thread. It is used only while
// DB still names the same file (same inode): a replaced or moved database is reopened.
struct Ruhend {
    std::filesystem::path pfad;
    dev_t dev = 0;
    ino_t ino = 0;
    std::optional<sql::Connection> con;
};
// Per thread, so it needs no lock. `con` is empty until the thread's first call and again after a
// failed rollback.
thread_local Ruhend t_ruhend;
// Set by the innermost Bindung of this thread and not owned here; null means that calls use the
// idle connection.
thread_local sql::Connection* t_gebunden = nullptr;

// Picks the connection for one call and cleans up after it. A bound connection is passed through
// untouched, because its transaction belongs to the owner of the Bindung.
class Leihe {
  public:
    Leihe() {
        if (t_gebunden) {
            con_ = t_gebunden;
            gebunden_ = true;
            return;
        }
        struct stat st {};
        const bool da = ::stat(DB.c_str(), &st) == 0;
        Ruhend& r = t_ruhend;
        // A missing file also leads to a reopen, since db() creates it. If db() throws, `con`
        // stays empty and the next call tries again.
        if (!(da && r.con && r.pfad == DB && r.dev == st.st_dev && r.ino == st.st_ino)) {
            r.con.reset();
            r.con.emplace(db());
            // `st` was not filled while the file was missing. Without this second stat the new
            // file would not match the remembered inode, and the next call would reopen it for
            // nothing.
            if (!da) ::stat(DB.c_str(), &st);
            r.pfad = DB;
            r.dev = st.st_dev;
            r.ino = st.st_ino;
        }
        con_ = &*r.con;
    }
    ~Leihe() {
        // Nothing may stay open between calls, also after an error.
        if (!gebunden_ && con_->in_transaction()) {
            try {
                con_->rollback();
            } catch (...) {
                // The error must not leave the destructor, which would end the program. Dropping
                // the connection closes it together with its transaction, and the next call opens
                // a fresh one.
                t_ruhend.con.reset();
            }
        }
    }
    sql::Connection& operator*() { return *con_; }
    sql::Connection* operator->() { return con_; }
    bool gebunden() const { return gebunden_; }

  private:
    sql::Connection* con_;
    bool gebunden_ = false;
};

}  // namespace

Rows q(std::string_view sql, const Params& args) {
    Leihe con;
    return con->query(sql, args);
}

void q_zeilenweise(std::string_view sql, const Params& args,
                   const std::function<void(const sql::Cursor&)>& je_zeile) {
    Leihe con;
    con->each(sql, args, je_zeile);
}

// All matching rows are built before the first is kept, so a LIMIT 1 in the statement saves work
// on large tables.
std::optional<Row> q1(std::string_view sql, const Params& args) {
    auto rows = q(sql, args);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

// If execute throws, the commit is skipped and ~Leihe rolls back what is open. On a bound
// connection neither happens here, so the owner decides about the whole transaction.
int64_t ex(std::string_view sql, const Params& args) {
    Leihe con;
    const int64_t id = con->execute(sql, args);
    if (!con.gebunden()) con->commit();
    return id;
}

// Calls of q, q1 or ex from inside `f` borrow this same idle connection: ex would commit what `f`
// has open, and the end of each call rolls back an open transaction. Work that mixes them needs a
// Bindung around it.
void auf_verbindung(const std::function<void(sql::Connection&)>& f) {
    Leihe con;
    f(*con);
}

bool gebunden() {
    return t_gebunden != nullptr;
}

// Remembers the binding before it, so Bindungen can be nested. `con` must outlive this object.
Bindung::Bindung(sql::Connection& con) : vorher_(t_gebunden) {
    t_gebunden = &con;
}

// The pointer is per thread and restored like a stack, so a Bindung has to end on the thread that
// made it, the innermost first.
Bindung::~Bindung() {
    t_gebunden = vorher_;
}

// Each statement has IF NOT EXISTS, so the script can run again on a filled database, but it
// leaves an existing table as it is. A new column for existing databases therefore belongs in
// MIGRATIONEN. No foreign keys are declared: deleting a booking leaves its rows in documents,
// teilzahlungen and positionen.
const char* const SCHEMA = R"SQL(
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS houses (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    preis_nacht REAL DEFAULT 0,
    endreinigung REAL DEFAULT 0,
    kurtaxe REAL DEFAULT 0,
    strom_preis REAL DEFAULT 0.35,
    wasser_preis REAL DEFAULT 4.50,
    strom_frei REAL DEFAULT 0,
    wasser_frei REAL DEFAULT 0,
    ical_import_url TEXT DEFAULT '',
    last_sync TEXT DEFAULT ''
);
CREATE TABLE IF NOT EXISTS guests (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    email TEXT,
    telefon TEXT,
    strasse TEXT,
    plz TEXT,
    ort TEXT,
    land TEXT DEFAULT 'Deutschland',
    notizen TEXT
);
CREATE TABLE IF NOT EXISTS bookings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    house_id INTEGER NOT NULL,
    guest_id INTEGER NOT NULL,
    anreise TEXT NOT NULL,
    abreise TEXT NOT NULL,
    erwachsene INTEGER DEFAULT 2,
    kinder INTEGER DEFAULT 0,
    status TEXT DEFAULT 'angebot',
    preis_nacht REAL DEFAULT 0,
    endreinigung REAL DEFAULT 0,
    kurtaxe REAL DEFAULT 0,
    anzahlung REAL DEFAULT 0,
    strom_start REAL,
    strom_ende REAL,
    strom_preis REAL,
    strom_frei REAL DEFAULT 0,
    wasser_start REAL,
    wasser_ende REAL,
    wasser_preis REAL,
    wasser_frei REAL DEFAULT 0,
    notizen TEXT,
    erstellt TEXT
);
CREATE TABLE IF NOT EXISTS blocks (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    house_id INTEGER NOT NULL,
    uid TEXT,
    anreise TEXT,
    abreise TEXT,
    titel TEXT
);
CREATE TABLE IF NOT EXISTS documents (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    booking_id INTEGER NOT NULL,
    art TEXT NOT NULL,
    nummer TEXT NOT NULL,
    datum TEXT NOT NULL,
    daten TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS textvorlagen (
    sprache TEXT NOT NULL,
    schluessel TEXT NOT NULL,
    text TEXT NOT NULL,
    PRIMARY KEY (sprache, schluessel)
);
CREATE TABLE IF NOT EXISTS teilzahlungen (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    booking_id INTEGER NOT NULL,
    art TEXT NOT NULL DEFAULT 'rest',
    datum TEXT NOT NULL,
    betrag REAL NOT NULL,
    notiz TEXT DEFAULT ''
);
CREATE TABLE IF NOT EXISTS positionen (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    booking_id INTEGER NOT NULL,
    typ TEXT NOT NULL DEFAULT 'zuschlag',
    text TEXT DEFAULT '',
    menge REAL DEFAULT 1,
    preis REAL DEFAULT 0,
    sort INTEGER DEFAULT 0
);
CREATE TABLE IF NOT EXISTS saisonpreise (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    house_id INTEGER NOT NULL,
    name TEXT DEFAULT '',
    von TEXT NOT NULL,
    bis TEXT NOT NULL,
    preis REAL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS micazu_ignore (
    house_id INTEGER NOT NULL,
    uid TEXT NOT NULL,
    PRIMARY KEY (house_id, uid)
);
)SQL";

namespace {

// Rows that exist already read the declared default, or NULL where none is given: an old booking
// gets quelle 'manuell' but pauschale NULL. SQLite accepts a NOT NULL column here only with a
// default that is not NULL.
const std::vector<Migration> MIGRATIONEN = {
    {"guests", "sprache", "TEXT DEFAULT 'de'"},
    {"bookings", "quelle", "TEXT DEFAULT 'manuell'"},
    {"bookings", "micazu_uid", "TEXT"},
    {"bookings", "micazu_entfernt", "INTEGER DEFAULT 0"},
    {"houses", "farbe", "TEXT DEFAULT ''"},
    {"guests", "geburtstag", "TEXT DEFAULT ''"},
    {"guests", "gruss_jahr", "INTEGER DEFAULT 0"},
    {"guests", "anrede", "TEXT DEFAULT ''"},
    {"guests", "briefanrede", "TEXT DEFAULT ''"},
    {"bookings", "anzahlung_frist", "TEXT DEFAULT ''"},
    {"bookings", "anzahlung_bezahlt", "TEXT DEFAULT ''"},
    {"bookings", "rest_frist", "TEXT DEFAULT ''"},
    {"bookings", "rest_bezahlt", "TEXT DEFAULT ''"},
    {"documents", "versendet", "TEXT DEFAULT ''"},
    {"bookings", "kaution_manuell", "INTEGER DEFAULT 0"},
    {"houses", "kalender_link", "TEXT DEFAULT ''"},
    {"houses", "strom_einkauf", "REAL"},
    {"houses", "wasser_einkauf", "REAL"},
    {"houses", "adresse", "TEXT DEFAULT ''"},
    {"bookings", "pauschale", "REAL"},
    {"bookings", "nk_erledigt", "TEXT DEFAULT ''"},
    {"bookings", "gebucht_am", "TEXT DEFAULT ''"},
    {"bookings", "tagespauschale", "REAL"},
    {"houses", "langzeit_preis", "REAL"},
    {"houses", "langzeit_art", "TEXT DEFAULT 'tag'"},
    {"houses", "langzeit_wert", "REAL"},
    {"bookings", "flug_an", "TEXT DEFAULT ''"},
    {"bookings", "zeit_an", "TEXT DEFAULT ''"},
    {"bookings", "flug_ab", "TEXT DEFAULT ''"},
    {"bookings", "zeit_ab", "TEXT DEFAULT ''"},
    {"bookings", "preismodell", "INTEGER DEFAULT 0"},
};

}  // namespace

// Can be run again, since columns already there are skipped. The tables must exist: for a missing
// one table_info gives no rows, and the ALTER TABLE then fails.
void spalten_migrieren(sql::Connection& con) {
    // Table and column names come from MIGRATIONEN only, never from input.
    std::string tabelle;
    std::vector<std::string> spalten;
    for (const auto& m : MIGRATIONEN) {
        if (tabelle != m.tabelle) {
            tabelle = m.tabelle;
            spalten.clear();
            for (const auto& r : con.query(std::string("PRAGMA table_info(") + m.tabelle + ")"))
                spalten.push_back(r[1].str());
        }
        bool da = false;
        for (const auto& s : spalten) da = da || s == m.spalte;
        if (da) continue;
        con.execute(std::string("ALTER TABLE ") + m.tabelle + " ADD COLUMN " + m.spalte + " " +
                    m.deklaration);
        // Keeps the list in step with the table, so a second entry for the same column in this run
        // would be skipped.
        spalten.emplace_back(m.spalte);
    }
}

}  // namespace kern
