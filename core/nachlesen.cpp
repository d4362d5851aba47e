#include "core/nachlesen.hpp"

#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "core/datenbank.hpp"
#include "core/datenstand.hpp"

namespace kern {

namespace {

Nachzulesen verfolgen(sql::Connection& con, const Lesestand& alt, const Bezuege& bezuege) {
    // A read transaction that has read keeps the file as it is while the rows are traced.
    con.script("BEGIN");
    con.query_one("SELECT count(*) FROM sqlite_master");
    Nachzulesen n;
    n.neu.datei = dateistand(con.handle());
    const auto zeilen =
        alt.datei && n.neu.datei ? aenderungen_zwischen(*alt.datei, *n.neu.datei) : std::nullopt;
    if (!zeilen) return n;

    std::map<std::string, std::vector<int64_t>, std::less<>> kinder;
    std::vector<int64_t> gaeste;
    for (const Zeile& z : *zeilen) {
        n.tabellen.insert(z.tabelle);
        const auto b = bezuege.find(z.tabelle);
        if (b == bezuege.end()) return n;
        switch (b->second) {
            case Bezug::keiner:
                break;
            case Bezug::buchung:
                n.buchungen.insert(z.id);
                break;
            case Bezug::kind:
                // a deleted row no longer tells whose it was
                if (z.art == SQLITE_DELETE) return n;
                kinder[z.tabelle].push_back(z.id);
                break;
            case Bezug::gast:
                gaeste.push_back(z.id);
                break;
        }
    }
    for (const auto& [tabelle, ids] : kinder) {
        const std::set<int64_t> gesucht(ids.begin(), ids.end());
        size_t gefunden = 0;
        con.each("SELECT id, booking_id FROM \"" + tabelle +
                     "\" WHERE id IN (SELECT value FROM json_each(?))",
                 {nlohmann::json(gesucht).dump()}, [&](const sql::Cursor& c) {
                     ++gefunden;
                     if (!c.value(1).is_null()) n.buchungen.insert(c.integer(1));
                 });
        // a row gone since: deleted by a later commit, whose booking is unknown
        if (gefunden != gesucht.size()) return n;
    }
    // A deleted guest still names its bookings through their guest_id.
    if (!gaeste.empty())
        con.each("SELECT id FROM bookings WHERE guest_id IN (SELECT value FROM json_each(?))",
                 {nlohmann::json(gaeste).dump()},
                 [&](const sql::Cursor& c) { n.buchungen.insert(c.integer(0)); });
    con.rollback();
    n.alles = false;
    return n;
}

}  // namespace

Nachzulesen nachzulesen(const Lesestand& alt, const Bezuege& bezuege) {
    Nachzulesen n;
    // the thread's own connection: opening one costs more than the tracing itself
    auf_verbindung([&](sql::Connection& con) { n = verfolgen(con, alt, bezuege); });
    // Only once the read transaction is over: the number is read under a lock of its own,
    // which a commit waiting for this transaction to end would hold up for good. A commit
    // that comes in between lies after the file's state, taken first, and is traced again.
    n.neu.stand = datenstand_frisch();
    return n;
}

}  // namespace kern
