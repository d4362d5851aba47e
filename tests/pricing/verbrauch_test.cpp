// Consumption per person-day against the other metered stays of a house, and the pooled
// house average with all houses standing in.
#include <gtest/gtest.h>

#include <functional>

#include "core/datenbank.hpp"
#include "pricing/verbrauch.hpp"
#include "tests/pricing/aufenthalte.hpp"

using aufenthalte::Meter;
using aufenthalte::Stay;

namespace {

// A stay of 2 nights for 1 person using 20 kWh (10.00 €) and 0.6 m³ (3.00 €).
Stay vergleich(long long haus, std::string status = "bestaetigt") {
    // Per person and day this makes 10 kWh, 0.3 m³ and 13.00 / 2 = 6.50 €, the average most cases
    // below expect.
    Stay s{haus, "2024-05-01", "2024-05-03"};
    s.strom = {0, 20, 0.5};
    s.wasser = {0, 0.6, 5};
    s.status = std::move(status);
    return s;
}

// 4 nights for 2 persons: 100 kWh (50.00 €) and 2.4 m³ (12.00 €).
Stay messung(long long haus) {
    // Per day this makes 25 kWh, 0.6 m³ and 62.00 / 4 = 15.50 €; per person half of that, 12.5
    // kWh, 0.3 m³ and 7.75 €.
    Stay s{haus, "2024-06-01", "2024-06-05", 2, 0};
    s.strom = {1000, 1100, 0.5};
    s.wasser = {10, 12.4, 5};
    return s;
}

}  // namespace

// Each case alters the measured stay or the stored comparison stays, then compares all figures as
// one JSON text.
TEST(Verbrauch, ProPersonentagMitVergleich) {
    struct Fall {
        const char* name;
        std::function<void(long long haus, Stay& b)> aendern;
        const char* erwartet;  // "null" when there are no figures
    };
    // The deviations are whole percentages of the person-day figures against the average: 7.75 /
    // 6.50 gives 19, 12.5 / 10 gives 25. A meter lacking a reading counts as zero use, hence -100
    // for electricity when only water is complete. Exact halves go to the even neighbour: 11.25
    // against 10 is 12.5 % and becomes 12, and 7.125 € becomes 7.12.
    const Fall faelle[] = {
        {"drei Vergleiche", [](long long, Stay&) {},
         R"({"tage":4,"gaeste":2,"tag":{"kwh":25.0,"m3":0.6,"eur":15.5},)"
         R"("person":{"kwh":12.5,"m3":0.3,"eur":7.75},"schnitt":{"kwh":10.0,"m3":0.3,"eur":6.5,)"
         R"("anzahl":3},"abweichung":19,"abw_strom":25,"abw_wasser":0})"},
        {"nur Wasser vollständig", [](long long, Stay& b) { b.strom.start = nullptr; },
         R"({"tage":4,"gaeste":2,"tag":{"kwh":0.0,"m3":0.6,"eur":3.0},)"
         R"("person":{"kwh":0.0,"m3":0.3,"eur":1.5},"schnitt":{"kwh":10.0,"m3":0.3,"eur":6.5,)"
         R"("anzahl":3},"abweichung":-77,"abw_strom":-100,"abw_wasser":0})"},
        {"halbe Prozent zur geraden Zahl", [](long long, Stay& b) { b.strom.ende = 1090.0; },
         R"({"tage":4,"gaeste":2,"tag":{"kwh":22.5,"m3":0.6,"eur":14.25},)"
         R"("person":{"kwh":11.25,"m3":0.3,"eur":7.12},"schnitt":{"kwh":10.0,"m3":0.3,"eur":6.5,)"
         R"("anzahl":3},"abweichung":10,"abw_strom":12,"abw_wasser":0})"},
        {"null Nächte, keine Personen",
         [](long long, Stay& b) {
             // Zero nights count as one day and missing persons as one guest, so nothing is
             // divided by zero and the whole 62.00 € fall on one person-day.
             b.abreise = b.anreise;
             b.erwachsene = nullptr;
             b.kinder = nullptr;
         },
         R"({"tage":1,"gaeste":1,"tag":{"kwh":100.0,"m3":2.4,"eur":62.0},)"
         R"("person":{"kwh":100.0,"m3":2.4,"eur":62.0},"schnitt":{"kwh":10.0,"m3":0.3,"eur":6.5,)"
         R"("anzahl":3},"abweichung":854,"abw_strom":900,"abw_wasser":700})"},
        {"kein Zähler vollständig",
         [](long long, Stay& b) {
             // Each meter now lacks one of its two readings, which leaves nothing to calculate.
             b.strom.ende = nullptr;
             b.wasser.start = nullptr;
         },
         "null"},
        {"nur zwei Vergleiche im Haus, andere Häuser zählen nicht",
         [](long long, Stay&) {
             // The lowest id is one of the three comparison stays, as they are inserted first. Two
             // are too few for an average, so it and the deviations are null while the stay's own
             // figures remain.
             kern::ex(
                 "UPDATE bookings SET status='storniert' WHERE id=(SELECT MIN(id) FROM bookings)");
             const long long anderes = aufenthalte::haus("Düne");
             for (int i = 0; i < 5; ++i) aufenthalte::anlegen(vergleich(anderes));
         },
         R"({"tage":4,"gaeste":2,"tag":{"kwh":25.0,"m3":0.6,"eur":15.5},)"
         R"("person":{"kwh":12.5,"m3":0.3,"eur":7.75},"schnitt":null,"abweichung":null,)"
         R"("abw_strom":null,"abw_wasser":null})"},
        {"Vergleichspreise 0",
         [](long long, Stay&) { kern::ex("UPDATE bookings SET strom_preis=0, wasser_preis=0"); },
         R"({"tage":4,"gaeste":2,"tag":{"kwh":25.0,"m3":0.6,"eur":15.5},)"
         R"("person":{"kwh":12.5,"m3":0.3,"eur":7.75},"schnitt":{"kwh":10.0,"m3":0.3,"eur":0.0,)"
         R"("anzahl":3},"abweichung":null,"abw_strom":25,"abw_wasser":0})"},
    };
    aufenthalte::Datenbank db;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        db.leeren();
        const long long haus = aufenthalte::haus();
        for (int i = 0; i < 3; ++i) aufenthalte::anlegen(vergleich(haus));
        // Never comparison stays: cancelled, without end readings, of 0 nights.
        aufenthalte::anlegen(vergleich(haus, "storniert"));
        // One missing end reading is enough to rule a stay out, even with electricity complete.
        // Its status is not the reason: offers do count as comparisons.
        Stay ohne = vergleich(haus, "angebot");
        ohne.wasser.ende = nullptr;
        aufenthalte::anlegen(ohne);
        Stay leer = vergleich(haus);
        leer.abreise = leer.anreise;
        aufenthalte::anlegen(leer);

        Stay b = messung(haus);
        // The change runs before the measured stay is stored. An update of all bookings therefore
        // reaches only the comparison stays, and with their prices at 0 the cost deviation is null
        // instead of a division by zero.
        f.aendern(haus, b);
        // Stored, the stay leaves itself out of its comparison.
        const auto v = preise::nk_verbrauch(aufenthalte::buchung(aufenthalte::anlegen(b)));
        EXPECT_EQ(v ? preise::to_json(*v).dump() : "null", f.erwartet);
    }
}

TEST(Verbrauch, NichtGespeicherterAufenthaltUndAngebotAlsVergleich) {
    aufenthalte::Datenbank db;
    const long long haus = aufenthalte::haus();
    for (int i = 0; i < 2; ++i) aufenthalte::anlegen(vergleich(haus));
    aufenthalte::anlegen(vergleich(haus, "angebot"));  // an offer with end readings counts
    // A record without id (a booking being entered) compares with every metered stay.
    sql::Row b = aufenthalte::buchung(aufenthalte::anlegen(messung(haus)));
    // The stored copy has to go, or it would count as a fourth comparison stay for the record
    // without an id.
    kern::ex("DELETE FROM bookings WHERE id=?", {b["id"]});
    // Starts from a record without columns and copies all but the id, so that the column is absent
    // and not merely NULL.
    sql::Row ohne_id(std::make_shared<std::vector<std::string>>(), {});
    for (const auto& c : b.columns())
        if (c != "id") ohne_id.set(c, b[c]);
    const auto v = preise::nk_verbrauch(ohne_id);
    ASSERT_TRUE(v && v->schnitt);
    EXPECT_EQ(v->schnitt->anzahl, 3);
}

TEST(Verbrauch, HausdurchschnittGepooltMitAllenHaeusernAlsErsatz) {
    aufenthalte::Datenbank db;
    const long long haus = aufenthalte::haus(), zwei = aufenthalte::haus("Düne"),
                    leer = aufenthalte::haus("Leer");
    // With no stays in any house there is nothing to fall back on, and the result is 0.0 with a
    // count of 0.
    EXPECT_EQ(preise::nk_durchschnitt(haus), (std::pair<double, long>{0.0, 0}));

    // 4 nights × 2 persons for 80 €, 6 × 4 for 120 €, 2 × 1 for 20 €: 220 € / 34.
    const struct {
        const char *an, *ab;
        int pers;
        double kwh;
    } drei[] = {{"2024-01-01", "2024-01-05", 2, 80},
                {"2024-02-01", "2024-02-07", 4, 120},
                {"2024-03-01", "2024-03-03", 1, 20}};
    for (const auto& d : drei) {
        // The average divides total cost by total person-nights: 8 + 24 + 2 = 34, and 220 / 34 =
        // 6.47. Averaging the three stays' own values of 10, 5 and 10 € would give 8.33.
        Stay s{haus, d.an, d.ab, d.pers, 0};
        s.strom = {0, d.kwh, 1.0};
        s.wasser = {nullptr, 5, 2.0};  // incomplete: adds nothing
        aufenthalte::anlegen(s);
    }
    Stay null_naechte = vergleich(haus);
    null_naechte.abreise = null_naechte.anreise;
    aufenthalte::anlegen(null_naechte);
    aufenthalte::anlegen(vergleich(haus, "storniert"));
    // The count of 3 shows that the stay of zero nights and the cancelled one are left out.
    EXPECT_EQ(preise::nk_durchschnitt(haus), (std::pair<double, long>{6.47, 3}));

    // Two stays of its own: the average of all houses, with their count.
    // Two stays of its own (103 € per 2 person-nights each): the average of all houses,
    // (220 + 206) / (34 + 4), with their count.
    for (int i = 0; i < 2; ++i) {
        Stay s = vergleich(zwei);
        s.strom.ende = 200;
        aufenthalte::anlegen(s);
    }
    // 426 / 38 = 11.21. The house with two stays and the one with none both get this figure, along
    // with the count of 5 stays behind it.
    const std::pair<double, long> alle{11.21, 5};
    EXPECT_EQ(preise::nk_durchschnitt(zwei), alle);
    EXPECT_EQ(preise::nk_durchschnitt(leer), alle);
}

// The figures follow every change of the stays they stand on, as read afresh.
TEST(Verbrauch, FolgtJederAenderungDerAufenthalte) {
    aufenthalte::Datenbank db;
    const long long haus = aufenthalte::haus(), zwei = aufenthalte::haus("Düne");
    // five stays in each house, each using another amount, so that every change shows
    std::vector<long long> ids;
    for (int i = 0; i < 10; ++i) {
        Stay s = vergleich(i < 5 ? haus : zwei);
        // The end readings run from 20 to 83 in steps of 7; the first five ids belong to the first
        // house, the other five to the second.
        s.strom.ende = 20 + 7 * i;
        ids.push_back(aufenthalte::anlegen(s));
    }
    const long long b = aufenthalte::anlegen(messung(haus));
    // as kept, and as read past everything kept
    const auto figuren = [&] {
        const auto v = preise::nk_verbrauch(aufenthalte::buchung(b));
        return (v ? preise::to_json(*v).dump() : "null") + " " +
               std::to_string(preise::nk_durchschnitt(haus).first) + " " +
               std::to_string(preise::nk_durchschnitt(zwei).first);
    };
    const auto frisch = [&] {
        auto con = kern::db();
        con.script("BEGIN");
        // Ties the calls in this scope to the connection with the open transaction, so figuren()
        // runs unchanged but reads through it. Declared after the connection, the binding is
        // released before it.
        const kern::Bindung bindung(con);
        return figuren();
    };
    // The changes add up, as the database is not reset between them. Each therefore touches a stay
    // that is still there, and the one that deletes all others has to come last.
    const std::pair<const char*, std::function<void()>> faelle[] = {
        {"Zählerstand",
         [&] { kern::ex("UPDATE bookings SET strom_ende=60 WHERE id=?", {ids[0]}); }},
        {"Personen", [&] { kern::ex("UPDATE bookings SET erwachsene=3 WHERE id=?", {ids[1]}); }},
        {"storniert",
         [&] { kern::ex("UPDATE bookings SET status='storniert' WHERE id=?", {ids[2]}); }},
        {"in ein anderes Haus",
         [&] {
             kern::ex("UPDATE bookings SET house_id=? WHERE id=?", {zwei, ids[3]});
         }},
        {"gelöscht", [&] { kern::ex("DELETE FROM bookings WHERE id=?", {ids[6]}); }},
        {"neu", [&] { aufenthalte::anlegen(vergleich(zwei)); }},
        {"Ablesung gelöscht",
         [&] { kern::ex("UPDATE bookings SET strom_ende=NULL WHERE id=?", {ids[4]}); }},
        {"die Buchung selbst",
         [&] { kern::ex("UPDATE bookings SET strom_ende=1200 WHERE id=?", {b}); }},
        {"alle anderen gelöscht", [&] { kern::ex("DELETE FROM bookings WHERE id!=?", {b}); }},
    };
    figuren();
    for (const auto& [was, schreiben] : faelle) {
        SCOPED_TRACE(was);
        // Reading before the write also gives any kept figures the chance to go stale, which the
        // reading after it would then reveal.
        const std::string vorher = figuren();
        schreiben();
        const std::string nachher = figuren();
        // Without this check a change that has no effect on the figures would pass the comparison
        // below and prove nothing.
        EXPECT_NE(nachher, vorher);
        EXPECT_EQ(nachher, frisch());
    }
}
