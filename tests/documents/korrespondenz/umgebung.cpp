/*
 * Gives the message tests one shared web server and a known starting point. The server registers
 * the modules whose pages and tables the tests use, and runs with a fixed date. neu() empties the
 * tables, restores settings and texts, and returns the ids of one house, one guest and one
 * booking.
 */
#include "tests/documents/korrespondenz/umgebung.hpp"

#include "bookings/einrichten.hpp"
#include "calendar_view/einrichten.hpp"
#include "core/app.hpp"
#include "core/einstellungen.hpp"
#include "documents/einrichten.hpp"
#include "guests/einrichten.hpp"
#include "guests/seiten.hpp"
#include "language/filter.hpp"
#include "language/texte.hpp"
#include "payments/einrichten.hpp"
#include "payments/geburtstage.hpp"
#include "tests/hilfe/zeilen.hpp"

namespace korrespondenztest {

namespace {

// The day is fixed at 15 June 2025; due dates and ages in the tests are computed from it.
auto* umgebung = testhilfe::anmelden<testhilfe::WebUmgebungAm>(
    "korrespondenz",
    kern::Registrierungen{i18n::einrichten_filter,
                          {dokumente::einrichten, kalender::einrichten, gaeste::einrichten,
                           buchungen::einrichten, zahlungen::einrichten}},
    2025, 6, 15);

}  // namespace

int port() {
    return umgebung->port();
}

Daten neu() {
    // Dependent rows go first, the bookings before the guests and houses they point to.
    for (const char* t : {"documents", "teilzahlungen", "positionen", "bookings", "guests",
                          "houses", "settings", "textvorlagen"})
        kern::ex(std::string("DELETE FROM ") + t);
    auto con = kern::db();
    kern::einstellungen_vorbelegen(con);
    con.commit();
    // The custom texts were just deleted, so texts loaded by an earlier test must be replaced.
    i18n::texte_laden();
    Daten d;
    d.hid = kern::ex(
        "INSERT INTO houses(name, preis_nacht, endreinigung) VALUES('Haus Düne', 100, 50)");
    d.gid = kern::ex(
        "INSERT INTO guests(name, email, telefon, sprache, geburtstag) "
        "VALUES('Tom Jansen', 'tom@example.nl', '+31 6 1234 5678', 'nl', '1980-03-02')");
    // The two due dates differ, so a test can tell which one a message has used.
    d.bid = testhilfe::buchung_mit(d.hid, d.gid, "2025-07-01", "2025-07-08",
                                   {{"preis_nacht", 100},
                                    {"endreinigung", 50},
                                    {"anzahlung", 200},
                                    {"anzahlung_frist", "2025-06-20"},
                                    {"rest_frist", "2025-06-17"}});
    return d;
}

}  // namespace korrespondenztest
