#pragma once
// A fresh database with one house and guest, and bookings written from a few named columns.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/kern.hpp"
#include "core/start_db.hpp"
#include "tests/hilfe/testdaten.hpp"
#include "tests/hilfe/zeilen.hpp"

namespace zahlungstest {

using testhilfe::Spalten;

// Four nights in June 2024 at 100 a night with a final cleaning of 50, in house 1 for guest 1;
// `spalten` adds or overrides columns.
inline long long buchung_anlegen(const Spalten& spalten = {}) {
    return testhilfe::zeile_anlegen("bookings",
                                    {{"house_id", 1},
                                     {"guest_id", 1},
                                     {"anreise", "2024-06-01"},
                                     {"abreise", "2024-06-05"},
                                     {"erwachsene", 2},
                                     {"kinder", 0},
                                     {"status", "bestaetigt"},
                                     {"preis_nacht", 100.0},
                                     {"endreinigung", 50.0}},
                                    spalten);
}

inline sql::Row buchung(long long id) {
    return *kern::q1("SELECT * FROM bookings WHERE id=?", {id});
}

inline void einstellen(const std::string& key, const std::string& value) {
    kern::einstellung_setzen(key, value);
}

// Back to the seeded settings, house 1 "Möwe" and guest 1 "Jansen".
inline void zuruecksetzen() {
    auto con = kern::db();
    con.script(
        "BEGIN; DELETE FROM teilzahlungen; DELETE FROM documents; DELETE FROM bookings;"
        " DELETE FROM guests; DELETE FROM houses; DELETE FROM settings;"
        " DELETE FROM sqlite_sequence;");
    kern::einstellungen_vorbelegen(con);
    con.execute("INSERT INTO houses(id, name, preis_nacht, endreinigung) VALUES(1,'Möwe',100,50)");
    con.execute("INSERT INTO guests(id, name) VALUES(1,'Jansen')");
    con.commit();
}

struct Datenbank {
    testhilfe::TempDaten daten;
    Datenbank() {
        kern::A.start_schritte = {};
        kern::init_db();
        leeren();
    }
    void leeren() { zuruecksetzen(); }
};

}  // namespace zahlungstest
