/*
 * Registers the web environment with the statistics routes and writes the tests' rows into the
 * database by plain SQL. leeren() brings back a known start; after it the writers add rows, and
 * haus() and gast() return the ids that a booking needs.
 */
#include "tests/statistics/umgebung.hpp"
#include "tests/hilfe/zeilen.hpp"

#include "core/app.hpp"
#include "core/einstellungen.hpp"
#include "language/filter.hpp"
#include "statistics/nk_statistik.hpp"

namespace stattest {

namespace {

auto* umgebung = testhilfe::anmelden<testhilfe::WebUmgebungAm>(
    "statistik", kern::Registrierungen{i18n::einrichten_filter, {nk_statistik::einrichten}}, 2025,
    6, 15);

}  // namespace

int port() {
    return umgebung->port();
}

void leeren() {
    // Bookings go before the guests and houses they point to. With the settings gone too, a key
    // that a test changed or deleted gets its default back below.
    for (const char* t : {"bookings", "guests", "houses", "settings"})
        kern::ex(std::string("DELETE FROM ") + t);
    auto con = kern::db();
    kern::einstellungen_vorbelegen(con);
    con.commit();
}

void einstellung(const std::string& key, const sql::Value& wert) {
    // REPLACE lets a test overwrite a default that leeren() has just written.
    kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES(?,?)", {key, wert});
}

int64_t haus(const std::string& name, const sql::Value& farbe) {
    return kern::ex("INSERT INTO houses(name, farbe) VALUES(?,?)", {name, farbe});
}

int64_t gast(const std::string& name) {
    return kern::ex("INSERT INTO guests(name) VALUES(?)", {name});
}

int64_t buchung(const Aufenthalt& a) {
    // The keys are column names of bookings; a field added to Aufenthalt reaches the row only with
    // a pair here.
    return testhilfe::buchung_mit(a.hid, a.gid, a.an, a.ab,
                                  {{"status", a.status},
                                   {"erwachsene", a.erwachsene},
                                   {"kinder", a.kinder},
                                   {"anzahlung", a.anzahlung},
                                   {"strom_start", a.strom_start},
                                   {"strom_ende", a.strom_ende},
                                   {"strom_preis", a.strom_preis},
                                   {"strom_frei", a.strom_frei},
                                   {"wasser_start", a.wasser_start},
                                   {"wasser_ende", a.wasser_ende},
                                   {"wasser_preis", a.wasser_preis},
                                   {"wasser_frei", a.wasser_frei},
                                   {"notizen", a.notizen},
                                   {"nk_erledigt", a.nk_erledigt}});
}

}  // namespace stattest
