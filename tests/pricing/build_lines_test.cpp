/*
 * Prices bookings through build_lines and checks the resulting lines: how a stay splits at season
 * borders, where extra positions are placed, what the tourist tax is based on, and when a utility
 * line appears. The fixture gives every test a fresh database with one house and three seasons.
 * Tests insert a booking, then price it through zeilen(), which reads the booking, house and
 * settings anew on each call, so a change made by SQL takes effect at once.
 */
#include <gtest/gtest.h>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/fehler.hpp"
#include "core/kern.hpp"
#include "core/start_db.hpp"
#include "pricing/preise.hpp"
#include "tests/hilfe/testdaten.hpp"
#include "tests/hilfe/zeilen.hpp"

using namespace preise;

namespace {

struct BuildLines : ::testing::Test {
    testhilfe::TempDaten daten;
    long long haus = 0;
    void SetUp() override {
        kern::A.start_schritte = {};
        kern::init_db();
        haus = kern::ex("INSERT INTO houses(name, preis_nacht) VALUES('Haus Möwe', 90)");
        // One season within a year, one that runs across New Year, and one of a single day that
        // has neither name nor price.
        for (const auto& [name, von, bis, preis] :
             std::vector<std::tuple<const char*, const char*, const char*, sql::Value>>{
                 {"Hauptsaison", "07-01", "08-31", 120.0},
                 {"Weihnachten", "12-20", "01-06", 110.0},
                 {"", "05-01", "05-01", nullptr}})
            kern::ex("INSERT INTO saisonpreise(house_id,name,von,bis,preis) VALUES(?,?,?,?,?)",
                     {haus, name, von, bis, preis});
    }
    // The house id comes from SetUp. Without `pauschale` the column is set to NULL, and the
    // nightly price of 90 is stored on the booking as well as on the house.
    long long buchung(const char* an, const char* ab, int preismodell, sql::Value pauschale = {}) {
        return testhilfe::zeile_anlegen("bookings", {{"house_id", haus},
                                                     {"guest_id", 1},
                                                     {"anreise", an},
                                                     {"abreise", ab},
                                                     {"erwachsene", 2},
                                                     {"kinder", 0},
                                                     {"preis_nacht", 90},
                                                     {"endreinigung", 40},
                                                     {"kurtaxe", 0},
                                                     {"preismodell", preismodell},
                                                     {"pauschale", pauschale}});
    }
    Preiszeilen zeilen(long long bid, std::string_view art = "angebot") {
        const auto b = kern::q1("SELECT * FROM bookings WHERE id=?", {bid});
        const auto h = kern::q1("SELECT * FROM houses WHERE id=?", {haus});
        return build_lines(*b, *h, kern::get_settings(), art, "de");
    }
};

std::string texte(const Preiszeilen& l) {
    std::string s;
    // dump() keeps the kind of number visible, so a price of 90.0 and the plain 0 of a season
    // without price are told apart in the expected texts.
    for (const auto& z : l)
        s += z.text + " | " + zahl_json(z.menge).dump() + " " + z.einheit + " " +
             zahl_json(z.preis).dump() + "\n";
    return s;
}

}  // namespace

TEST_F(BuildLines, SaisonenPositionenUndSprache) {
    struct Fall {
        const char *an, *ab;
        int modell;
        std::string erwartet;  // stay lines only
    } faelle[] = {
        {"2024-06-28", "2024-07-03", 1,
         "Übernachtung Haus Möwe, 28.06.2024 – 01.07.2024 | 3 Tage 90.0\n"
         "Übernachtung Haus Möwe, 01.07.2024 – 03.07.2024 (Hauptsaison) | 2 Tage 120.0\n"},
        {"2024-12-30", "2025-01-08", 1,
         "Übernachtung Haus Möwe, 30.12.2024 – 07.01.2025 (Weihnachten) | 8 Tage 110.0\n"
         "Übernachtung Haus Möwe, 07.01.2025 – 08.01.2025 | 1 Tag 90.0\n"},
        {"2024-07-10", "2024-07-17", 1,
         "Übernachtung Haus Möwe, 10.07.2024 – 17.07.2024 (Hauptsaison) | 7 Tage 120.0\n"},
        {"2024-07-10", "2024-07-17", 0,
         "Übernachtung Haus Möwe, 10.07.2024 – 17.07.2024 | 7 Tage 90.0\n"},
        // a season without name or price: its night costs 0
        {"2024-04-30", "2024-05-02", 1,
         "Übernachtung Haus Möwe, 30.04.2024 – 01.05.2024 | 1 Tag 90.0\n"
         "Übernachtung Haus Möwe, 01.05.2024 – 02.05.2024 | 1 Tag 0\n"},
    };
    for (const auto& f : faelle) {
        Preiszeilen l = zeilen(buchung(f.an, f.ab, f.modell));
        // Cleaning and tax lines would otherwise appear in every expected text.
        std::erase_if(l, [](const Preiszeile& z) { return z.kat != "uebernachtung"; });
        EXPECT_EQ(texte(l), f.erwartet) << f.an;
    }

    // Five nights across the season border: 3 at 90 and 2 at 120, the basis of the sums below.
    const long long bid = buchung("2024-06-28", "2024-07-03", 1);
    for (const auto& [typ, text, menge, preis, sort] :
         std::vector<std::tuple<const char*, const char*, sql::Value, double, int>>{
             {"zuschlag", "Hund", 1.0, 15, 2},
             {"zuschlag", "1 Zusatzperson", 5.0, 17, 0},
             {"rabatt", "Treue", nullptr, 20, 0}})
        kern::ex("INSERT INTO positionen(booking_id,typ,text,menge,preis,sort) VALUES(?,?,?,?,?,?)",
                 {bid, typ, text, menge, preis, sort});
    const Preiszeilen l = zeilen(bid);
    // sort 0 (ids in order), then sort 2; the person surcharge moves up behind the stay
    std::vector<std::string> kats;
    // substr counts bytes, and the Ü takes two in UTF-8, so 12 bytes of "Übernachtung" end before
    // its last letter.
    for (const auto& z : l) kats.push_back(z.kat + ":" + z.text.substr(0, 12));
    EXPECT_EQ(kats,
              (std::vector<std::string>{"uebernachtung:Übernachtun", "uebernachtung:Übernachtun",
                                        "zuschlag:1 Zusatzpers", "reinigung:Endreinigung",
                                        "rabatt:Treue", "zuschlag:Hund", "steuer:Kurtaxe 7 % "}));
    // 3×90 + 2×120 = 510, + 85 person surcharge, − 20 discount = 575 -> 40.25
    EXPECT_DOUBLE_EQ(*l.back().summe, 40.25);
    // The wording has to name what went into the base: the extra person and the discount appear,
    // while cleaning and the dog, which are not taxed, do not.
    EXPECT_EQ(l.back().text,
              "Kurtaxe 7 % auf den Übernachtungspreis (2 Personen × 5 Tage, 1 Zusatzperson × 5 "
              "Tage, abzgl. Rabatt)");
    // The discount has no quantity and is taken off once; the total is 670.25.
    EXPECT_DOUBLE_EQ(totals(l).brutto, 510 + 85 + 40 - 20 + 15 + 40.25);

    // Read once for many bookings: the same lines for every booking.
    const Preisvorrat vorrat = preisvorrat_laden();
    // The stock above is loaded after the last insert; positions added later could not be expected
    // in it.
    const auto s = kern::get_settings();
    const auto h = kern::q1("SELECT * FROM houses WHERE id=?", {haus});
    // Runs over the season cases as well as the booking with positions, so both price models are
    // covered.
    for (const auto& b : kern::q("SELECT * FROM bookings"))
        EXPECT_EQ(to_json(build_lines(b, *h, s, "rechnung", "de", vorrat)).dump(),
                  to_json(build_lines(b, *h, s, "rechnung", "de")).dump());

    const auto b = kern::q1("SELECT * FROM bookings WHERE id=?", {bid});
    const Preiszeilen en = build_lines(*b, *h, kern::get_settings(), "angebot", "en");
    // Language changes the wording, the date format and the unit, while the house name stays as
    // entered.
    EXPECT_EQ(en[0].text, "Stay at Haus Möwe, 06/28/2024 – 07/01/2024");
    EXPECT_EQ(en[0].einheit, "days");
}

TEST_F(BuildLines, NebenkostenUndFehler) {
    const long long bid = buchung("2024-03-01", "2024-03-03", 0);
    kern::ex("UPDATE bookings SET strom_start=100, strom_ende=150, strom_preis=0.4 WHERE id=?",
             {bid});
    kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('anzahlung_modus','anzahlung')");
    // In this mode the invoice ends with the metered use, (150 − 100) × 0.4 = 20, but an offer for
    // the same booking does not.
    EXPECT_EQ(zeilen(bid, "rechnung").back().kat, "nebenkosten");
    EXPECT_DOUBLE_EQ(*zeilen(bid, "rechnung").back().summe, 20.0);
    EXPECT_NE(zeilen(bid, "angebot").back().kat, "nebenkosten");
    kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('anzahlung_modus','nebenkosten')");
    // In the other mode the utility line is missing from the invoice too, although the meter
    // readings are unchanged.
    EXPECT_NE(zeilen(bid, "rechnung").back().kat, "nebenkosten");

    // A row without id, pauschale or preismodell columns still prices.
    const sql::Row alt(std::make_shared<std::vector<std::string>>(std::vector<std::string>{
                           "anreise", "abreise", "erwachsene", "preis_nacht"}),
                       {"2024-03-01", "2024-03-03", 2, 50.0});
    const auto h = kern::q1("SELECT * FROM houses WHERE id=?", {haus});
    // The call also leaves out the language, and the absent columns must not raise an error.
    EXPECT_EQ(build_lines(alt, *h, kern::get_settings(), "angebot").size(), 2u);

    // February 2024 ends on the 29th, so this departure is no real date; pricing has to throw
    // instead of counting nights from it.
    kern::ex("UPDATE bookings SET abreise='2024-02-30' WHERE id=?", {bid});
    EXPECT_THROW(zeilen(bid), Fehler);
}
