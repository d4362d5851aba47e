/*
 * Registers the web environment while the program's globals are initialised, so it exists before a
 * test body asks for the port. The writers put rows straight into the database through kern::ex
 * and return ids that the next call takes: a house and a guest come first, a booking needs both,
 * and a block needs only the house. Tests that count on fixed ids call leeren before writing.
 */
#include "tests/annual/umgebung.hpp"

#include "annual/download.hpp"
#include "annual/einrichten.hpp"
#include "bookings/einrichten.hpp"
#include "core/app.hpp"
#include "core/einstellungen.hpp"
#include "language/filter.hpp"
#include "tests/hilfe/zeilen.hpp"

namespace jahrtest {

namespace {

auto* umgebung = testhilfe::anmelden<testhilfe::WebUmgebungAm>(
    "jahresuebersicht",
    kern::Registrierungen{i18n::einrichten_filter,
                          {jahresuebersicht::einrichten, buchungen::einrichten}},
    2025, 6, 15);

}  // namespace

int port() {
    return umgebung->port();
}

void leeren() {
    for (const char* t : {"documents", "teilzahlungen", "positionen", "blocks", "saisonpreise",
                          "bookings", "guests", "houses", "settings"})
        kern::ex(std::string("DELETE FROM ") + t);
    kern::ex("DELETE FROM sqlite_sequence");  // ids from 1 again
    auto con = kern::db();
    kern::einstellungen_vorbelegen(con);
    // The restored settings are written through this connection, so they are committed on it
    // before the function returns.
    con.commit();
}

int64_t haus(const std::string& name, const std::string& farbe) {
    return kern::ex(
        "INSERT INTO houses(name, preis_nacht, endreinigung, kurtaxe, farbe) VALUES(?,100,50,0,?)",
        {name, farbe});
}

int64_t gast(const sql::Value& name) {
    return kern::ex("INSERT INTO guests(name) VALUES(?)", {name});
}

int64_t buchung(int64_t hid, int64_t gid, const std::string& an, const std::string& ab,
                const sql::Value& status) {
    return testhilfe::buchung_mit(hid, gid, an, ab,
                                  {{"status", status}, {"erwachsene", 2}, {"kinder", 0}});
}

int64_t sperre(int64_t hid, const std::string& an, const std::string& ab, const sql::Value& titel) {
    return testhilfe::sperre_anlegen(hid, an, ab, titel);
}

// The assignment text becomes part of the SQL and only the id is bound, so it must be a valid SET
// list.
void setzen(int64_t bid, const std::string& zuweisung) {
    kern::ex("UPDATE bookings SET " + zuweisung + " WHERE id=?", {bid});
}

}  // namespace jahrtest
