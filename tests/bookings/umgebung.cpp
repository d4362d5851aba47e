/*
 * Runs the bookings pages in a web environment that is set up while the test program starts,
 * before main, and writes test rows straight into the database. A test calls leeren() first, then
 * haus() and gast(), whose returned ids go into buchung() and sperre().
 */
#include "tests/bookings/umgebung.hpp"

#include "bookings/einrichten.hpp"
#include "core/app.hpp"
#include "core/einstellungen.hpp"
#include "language/filter.hpp"
#include "tests/hilfe/zeilen.hpp"

namespace buchungstest {

namespace {

auto* umgebung = testhilfe::anmelden<testhilfe::WebUmgebungAm>(
    "buchungen", kern::Registrierungen{i18n::einrichten_filter, {buchungen::einrichten}}, 2025, 6,
    15);

}  // namespace

int port() {
    return umgebung->port();
}

void leeren() {
    // Bookings carry a guest id and a house id, so they are deleted before guests and houses.
    for (const char* t : {"documents", "teilzahlungen", "positionen", "blocks", "saisonpreise",
                          "bookings", "guests", "houses", "settings"})
        kern::ex(std::string("DELETE FROM ") + t);
    // The settings table was emptied as well, so the defaults go back in before a test reads one.
    auto con = kern::db();
    kern::einstellungen_vorbelegen(con);
    con.commit();
}

int64_t haus(const std::string& name, double preis, double reinigung, double kurtaxe) {
    return kern::ex("INSERT INTO houses(name, preis_nacht, endreinigung, kurtaxe) VALUES(?,?,?,?)",
                    {name, preis, reinigung, kurtaxe});
}

int64_t gast(const std::string& name) {
    return kern::ex("INSERT INTO guests(name) VALUES(?)", {name});
}

int64_t buchung(int64_t hid, int64_t gid, const std::string& an, const std::string& ab,
                const std::string& status) {
    return testhilfe::buchung_anlegen(hid, gid, an, ab, status);
}

int64_t sperre(int64_t hid, const std::string& an, const std::string& ab, const sql::Value& titel) {
    return testhilfe::sperre_anlegen(hid, an, ab, titel);
}

std::string meldungen(const std::string& seite) {
    return testhilfe::meldungen(seite);
}

}  // namespace buchungstest
