#pragma once
// Stays with meter readings in a fresh database, and a pinned "today".
#include <chrono>
#include <ctime>
#include <string>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/kern.hpp"
#include "core/start_db.hpp"
#include "lib/platform/clock.hpp"
#include "tests/hilfe/testdaten.hpp"
#include "tests/hilfe/uhr.hpp"
#include "tests/hilfe/zeilen.hpp"

namespace aufenthalte {

// One meter: start, end, price per unit; NULL readings where the value is nullptr.
struct Meter {
    sql::Value start, ende;
    double preis = 0;
};

struct Stay {
    long long haus;
    std::string anreise, abreise;
    sql::Value erwachsene = 1, kinder = 0;
    Meter strom = {}, wasser = {};
    std::string status = "bestaetigt";
    std::string gast = "Gast";
};

inline long long anlegen(const Stay& s) {
    const long long g = kern::ex("INSERT INTO guests(name) VALUES(?)", {s.gast});
    return testhilfe::buchung_mit(s.haus, g, s.anreise, s.abreise,
                                  {{"erwachsene", s.erwachsene},
                                   {"kinder", s.kinder},
                                   {"status", s.status},
                                   {"strom_start", s.strom.start},
                                   {"strom_ende", s.strom.ende},
                                   {"strom_preis", s.strom.preis},
                                   {"wasser_start", s.wasser.start},
                                   {"wasser_ende", s.wasser.ende},
                                   {"wasser_preis", s.wasser.preis}});
}

inline long long haus(const std::string& name = "Möwe") {
    return kern::ex("INSERT INTO houses(name) VALUES(?)", {name});
}

// A house whose past stays average 6.00 € utility cost per person-night.
inline long long haus_mit_schnitt() {
    const long long h = haus();
    for (int i = 0; i < 3; ++i) {
        Stay s{h, "2025-05-01", "2025-05-02"};
        s.strom = {0, 6, 1.0};
        s.wasser = {0, 0, 0};
        anlegen(s);
    }
    return h;
}

inline sql::Row buchung(long long id) {
    return *kern::q1("SELECT * FROM bookings WHERE id=?", {id});
}

// "Today" for the lifetime of the object (local midday).
using Heute = testhilfe::Heute;

// A fresh database for a test; leeren() empties it again for the next case of a table.
struct Datenbank {
    testhilfe::TempDaten daten;
    Datenbank() {
        kern::A.start_schritte = {};
        kern::init_db();
    }
    void leeren() {
        auto con = kern::db();
        con.script(
            "BEGIN; DELETE FROM teilzahlungen; DELETE FROM bookings; DELETE FROM guests;"
            " DELETE FROM houses; DELETE FROM settings;");
        kern::einstellungen_vorbelegen(con);
        con.commit();
    }
};

}  // namespace aufenthalte
