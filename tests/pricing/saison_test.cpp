/*
 * Tests the calendar side of pricing: cutting a stay into runs of nights with one price, deciding
 * whether a day lies in a season, and working out the day rate for long stays. Seasons are
 * month-day strings without a year, so a range may wrap over New Year. The inputs are plain values
 * and rows made in memory, and the runs are flattened to text for comparison.
 */
#include <gtest/gtest.h>

#include "pricing/saison.hpp"
#include "tests/pricing/hilfe.hpp"

using namespace preise;

namespace {
text::Date D(const char* s) {
    return *text::Date::parse_iso(s);
}

// Prices are cut to whole numbers, so the table must use whole ones. The end date of a run is not
// a night of it: 06-28 to 07-01 is 3 nights.
std::string abschnitte_text(const Nachtabschnitte& a) {
    std::string s;
    for (const auto& x : a)
        s += x.von.iso() + ".." + x.bis.iso() + " " + std::to_string(x.n) + "x" +
             std::to_string(static_cast<int>(x.preis.wert)) + (x.name.empty() ? "" : " " + x.name) +
             "; ";
    return s;
}
}  // namespace

TEST(Nachtabschnitte, SaisonGrenzeJahreswechselUndUeberlappung) {
    // B runs over New Year and includes 6 January, so the night of 7 January falls back to the
    // base price of 90.
    const Saisons ab = {{1, "A", "07-01", "08-31", Zahl(120.0)},
                        {2, "B", "12-20", "01-06", Zahl(110.0)}};
    // Both seasons cover the first days of January; J, listed first, is the one expected.
    const Saisons jb = {{3, "J", "01-01", "01-31", Zahl(80.0)},
                        {2, "B", "12-20", "01-06", Zahl(110.0)}};
    const Saisons feb = {{4, "F", "02-01", "02-28", Zahl(70.0)},
                         {5, "X", "02-29", "02-29", Zahl(60.0)}};
    // Two adjoining seasons with the same name and price merge into one run of 31 nights. A season
    // price of 0 is used as it is and does not fall back to 90.
    const Saisons gleich = {{6, "Mai", "05-01", "05-15", Zahl(90.0)},
                            {7, "Mai", "05-16", "05-31", Zahl(90.0)},
                            {8, "", "06-01", "06-10", Zahl(0)}};
    struct Fall {
        const char *an, *ab;
        const Saisons* s;
        std::string erwartet;
    } faelle[] = {
        {"2024-06-28", "2024-07-03", &ab,
         "2024-06-28..2024-07-01 3x90; 2024-07-01..2024-07-03 2x120 A; "},
        {"2024-12-30", "2025-01-08", &ab,
         "2024-12-30..2025-01-07 8x110 B; 2025-01-07..2025-01-08 1x90; "},
        {"2024-12-30", "2025-01-03", &jb,
         "2024-12-30..2025-01-01 2x110 B; 2025-01-01..2025-01-03 2x80 J; "},
        {"2024-02-28", "2024-03-01", &feb,
         "2024-02-28..2024-02-29 1x70 F; 2024-02-29..2024-03-01 1x60 X; "},
        {"2024-04-30", "2024-06-02", &gleich,
         "2024-04-30..2024-05-01 1x90; 2024-05-01..2024-06-01 31x90 Mai; 2024-06-01..2024-06-02 "
         "1x0; "},
        {"2024-07-01", "2024-07-01", &ab, ""},
        {"2024-07-05", "2024-07-01", &ab, ""},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(abschnitte_text(nacht_abschnitte(D(f.an), D(f.ab), Zahl(90.0), *f.s)), f.erwartet)
            << f.an << " " << f.ab;
}

TEST(Saison, TagImAbschnitt) {
    EXPECT_TRUE(in_saison("07-04", "07-04", "07-04"));
    EXPECT_FALSE(in_saison("07-05", "07-04", "07-04"));
    // A start later than the end means that the range wraps over New Year; both ends belong to it.
    EXPECT_TRUE(in_saison("01-06", "12-20", "01-06"));
    EXPECT_TRUE(in_saison("12-31", "12-20", "01-06"));
    EXPECT_FALSE(in_saison("01-07", "12-20", "01-06"));
}

TEST(Langzeit, WirksamerTagessatz) {
    // A monthly price counts 30 days: 1000 / 30 gives 33.33. A discount comes off the night price,
    // so 95 less 20 % is 76, and at 100 % or more no rate is left. 2.675 rounds to 2.67, as the
    // nearest double lies just below it.
    struct Fall {
        const char* art;
        std::optional<double> wert, preis_nacht, erwartet;
    } faelle[] = {{"monat", 1500, 95, 50.0},
                  {"monat", 1000, 95, 33.33},
                  {"rabatt", 20, 95, 76.0},
                  {"rabatt", 100, 95, std::nullopt},
                  {"rabatt", 150, 95, std::nullopt},
                  {"rabatt", 20, std::nullopt, std::nullopt},
                  {"tag", 55.5, 95, 55.5},
                  {"tag", 0, 95, std::nullopt},
                  {"monat", -3, 95, std::nullopt},
                  {"tag", std::nullopt, 95, std::nullopt},
                  {"", 2.675, 0, 2.67}};
    for (const auto& f : faelle)
        EXPECT_EQ(langzeit_wirksam(f.art, f.wert, f.preis_nacht), f.erwartet) << f.art;
}

TEST(Langzeit, SchwelleDerNaechte) {
    const auto haus = [](sql::Value preis) {
        return sql::Row(std::make_shared<std::vector<std::string>>(
                            std::vector<std::string>{"name", "langzeit_preis"}),
                        {"Düne", preis});
    };
    const sql::Row ohne_spalte(
        std::make_shared<std::vector<std::string>>(std::vector<std::string>{"name"}), {"Alt"});
    // The threshold itself counts: 28 nights qualify at 28, 27 do not. A threshold of 27,9 is cut
    // to 27. With 0 or unreadable text the long-stay rate is off, as it is with a price of NULL or
    // 0.
    struct Fall {
        const char* schwelle;
        sql::Value preis;
        long long naechte;
        bool gilt;
    } faelle[] = {{"28", 60.0, 28, true},     {"28", 60.0, 27, false}, {"27,9", 60.0, 27, true},
                  {"", 60.0, 400, false},     {"0", 60.0, 400, false}, {"abc", 60.0, 400, false},
                  {"28", nullptr, 40, false}, {"28", 0.0, 40, false}};
    for (const auto& f : faelle) {
        const auto s = preistest::einstellungen({{"langzeit_ab_naechte", f.schwelle}});
        const auto r = langzeit_tagessatz(haus(f.preis), f.naechte, &s);
        EXPECT_EQ(r.has_value(), f.gilt) << f.schwelle << " " << f.naechte;
        if (r) {
            EXPECT_DOUBLE_EQ(*r, 60.0);
        }
        EXPECT_FALSE(langzeit_tagessatz(ohne_spalte, f.naechte, &s));
    }
}

TEST(Saison, OptionaleSpalten) {
    const sql::Row r(
        std::make_shared<std::vector<std::string>>(std::vector<std::string>{"pauschale"}),
        {sql::Value()});
    // The default steps in for a missing column, not for a NULL in an existing one: the 5 is
    // ignored here.
    EXPECT_TRUE(bkey(r, "pauschale", 5).is_null());
    EXPECT_EQ(bkey(r, "preismodell", 0).as_int(), 0);
}
