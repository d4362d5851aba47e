/*
 * Tests the way positions go in and out: four parallel form lists become typed entries, and stored
 * rows of one booking come back sorted. The form part needs no database and compares a flattened
 * text. The order part works on a temporary database, which is set up before the first insert.
 */
#include <gtest/gtest.h>

#include "core/datenbank.hpp"
#include "core/start_db.hpp"
#include "pricing/positionen.hpp"
#include "tests/hilfe/testdaten.hpp"

using namespace preise;

namespace {
std::string eintraege(const std::vector<PositionEintrag>& v) {
    std::string s;
    for (const auto& e : v)
        s += e.typ + "|" + e.text + "|" + zahl_json(e.menge).dump() + "|" +
             zahl_json(e.preis).dump() + "|" + std::to_string(e.sort) + "; ";
    return s;
}
}  // namespace

TEST(Positionen, AusDemFormular) {
    using L = std::vector<std::string>;
    // A sign in the price is dropped: -20 as rabatt becomes 20.0. The unknown type x becomes
    // zuschlag, and an unreadable quantity counts as 1 while an entered 0 stays 0.0.
    struct Fall {
        L typ, text, menge, preis;
        std::string erwartet;
    } faelle[] = {
        {{"zuschlag", "zuschlag", "rabatt_prozent", ""},
         {"Sauna", "", "", ""},
         {"2", "", "3", ""},
         {"15", "-10", "10,5", ""},
         "zuschlag|Sauna|2.0|15.0|0; rabatt||1|10.0|1; rabatt_prozent||1|10.5|2; "},
        {{"rabatt", "rabatt_prozent", "x", ""},
         {"", "", " Boot ", "Fahrrad"},
         {"", "", "0", "abc"},
         {"-20", "-5", "", "7"},
         "rabatt||1|20.0|0; rabatt_prozent||1|5.0|1; zuschlag|Boot|0.0|0|2; "
         "zuschlag|Fahrrad|1|7.0|3; "},
        // a dropped row leaves a gap in sort; the shortest list decides the number of rows
        {{"zuschlag", "zuschlag", "zuschlag"},
         {"A", "", "C"},
         {"1", "1", "1"},
         {"5", "", "6"},
         "zuschlag|A|1.0|5.0|0; zuschlag|C|1.0|6.0|2; "},
        {{"zuschlag", "zuschlag"}, {"A", "B"}, {"1", "1"}, {"5"}, "zuschlag|A|1.0|5.0|0; "},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(eintraege(positionen_aus_formular(f.typ, f.text, f.menge, f.preis)), f.erwartet);
}

TEST(Positionen, ReihenfolgeNachSortUndId) {
    testhilfe::TempDaten daten;
    kern::init_db();
    // Ids 9 and 8 share sort 0 and go in with the higher id first, so the result 8, 9, 7 cannot
    // come from insertion order. The row of booking 6 must stay out.
    for (const auto& [id, sort] : {std::pair{7, 2}, std::pair{9, 0}, std::pair{8, 0}})
        kern::ex("INSERT INTO positionen(id,booking_id,text,sort) VALUES(?,5,?,?)",
                 {id, std::to_string(id), sort});
    kern::ex("INSERT INTO positionen(id,booking_id,text,sort) VALUES(10,6,'x',0)");
    std::vector<long long> ids;
    for (const auto& r : positionen_von(5)) ids.push_back(r["id"].as_int());
    EXPECT_EQ(ids, (std::vector<long long>{8, 9, 7}));
}
