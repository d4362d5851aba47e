// The evaluation per house, year, month and stay length; rankings on the caller's rows; the
// purchase comparison per house and over all houses.
#include <gtest/gtest.h>

#include "statistics/auswertung.hpp"

namespace {

using namespace nk_statistik;

// Row with only the input side filled in; the figures per guest and day are left for auswerten()
// to write. The dates must be valid ISO dates, because the parsed value is dereferenced without a
// check.
Zeile z(const std::string& haus, const std::string& an, const std::string& ab, long personen,
        double kosten, double m3 = 0, double kwh = 0) {
    Zeile r;
    r.haus = haus;
    r.farbe = haus == "B" ? "#0000bb" : "#aa0000";
    r.anreise = *text::Date::parse_iso(an);
    r.abreise = *text::Date::parse_iso(ab);
    // Nights are the difference in days, so 2024-03-01 to 2024-03-08 gives 7 and an equal arrival
    // and departure gives 0, which the tests use for stays without nights.
    r.naechte = r.abreise.days() - r.anreise.days();
    r.personen = personen;
    r.kosten = kosten;
    r.m3 = m3;
    r.kwh = kwh;
    r.quelle = "Programm";
    return r;
}

// Without rows the totals and the period stay unset and are not filled with zeros. The 400 is the
// advance used when the caller passes none.
TEST(Auswerten, LeereListe) {
    Zeilen leer;
    const Auswertung a = auswerten(leer);
    EXPECT_TRUE(a.haeuser.empty());
    EXPECT_FALSE(a.alle);
    EXPECT_FALSE(a.ek_alle);
    EXPECT_FALSE(a.von);
    EXPECT_FALSE(a.bis);
    EXPECT_EQ(a.quellen_excel, 0);
    EXPECT_EQ(a.quellen_programm, 0);
    EXPECT_EQ(a.voraus_std, 400);
}

TEST(Auswerten, ZahlenJeZeile) {
    struct Fall {
        long personen;
        std::string ab;
        double kosten, m3, kwh;
        double je_gast_tag;
        long liter;
        double kwh_gast_tag;
    };
    // First case: 4 persons for 7 nights are 28 guest days, so 84.0 / 28 = 3.0 euros, 2100 l / 28
    // = 75 l and 98.7 / 28 = 3.525, shown as 3.5 kWh. Money keeps two decimals, litres none and
    // kWh one.
    const std::vector<Fall> faelle = {
        {4, "2024-03-08", 84.0, 2.1, 98.7, 3.0, 75, 3.5},
        {4, "2024-03-05", 10.0, 1.0, 0, 0.62, 62, 0},  // 0.625 and 62.5 go to the even side
        {0, "2024-03-05", 10.0, 1.0, 0, 2.5, 250, 0},  // no persons: one guest
        {2, "2024-03-01", 50.0, 1.0, 10, 0, 0, 0},     // no nights
    };
    for (const auto& f : faelle) {
        Zeilen zs{z("A", "2024-03-01", f.ab, f.personen, f.kosten, f.m3, f.kwh)};
        // The figures are written into the caller's own rows, which is why the list is a named
        // variable and is read again after the call.
        auswerten(zs);
        EXPECT_TRUE(zs[0].ausgewertet);
        EXPECT_EQ(zs[0].je_gast_tag, f.je_gast_tag) << f.ab << " " << f.personen;
        EXPECT_EQ(zs[0].liter_gast_tag, f.liter) << f.ab << " " << f.personen;
        EXPECT_EQ(zs[0].kwh_gast_tag, f.kwh_gast_tag) << f.ab << " " << f.personen;
    }
}

// House B is expected before A, the order in which the rows first name them and not the
// alphabetical one. Each house then carries its years and a fixed set of months, where index 0 is
// January and 11 is December.
TEST(Auswerten, HaeuserJahreMonateUndDauer) {
    Zeilen zs{
        z("B", "2023-12-28", "2024-01-04", 2, 70.0), z("A", "2023-01-10", "2023-01-14", 1, 40.0),
        z("B", "2024-01-02", "2024-01-05", 1, 30.0), z("A", "2024-01-20", "2024-01-22", 1, 10.0)};
    zs[2].farbe = "#999999";  // the first row of a house decides its colour
    const Auswertung a = auswerten(zs, 350);
    ASSERT_EQ(a.haeuser.size(), 2u);
    EXPECT_EQ(a.haeuser[0].name, "B");
    EXPECT_EQ(a.haeuser[0].farbe, "#0000bb");
    EXPECT_EQ(a.haeuser[1].name, "A");
    // the stay over the turn of the year counts in 2024 and in December
    const auto& b = a.haeuser[0];
    ASSERT_EQ(b.jahre.size(), 1u);
    EXPECT_EQ(b.jahre[0].jahr, 2024);
    EXPECT_EQ(b.jahre[0].k.anzahl, 2);
    EXPECT_EQ(b.monate[11].monat, "Dez");
    EXPECT_EQ(b.monate[11].anzahl, 1);
    EXPECT_EQ(b.monate[0].anzahl, 1);
    EXPECT_EQ(b.monate[5].anzahl, 0);
    // A month without stays has a count of 0 but no averages, so a reader must test the optional
    // before using it.
    EXPECT_FALSE(b.monate[5].je_nacht);
    EXPECT_FALSE(b.monate[5].liter_tag);
    // January of two years in one month entry, years ascending
    const auto& h = a.haeuser[1];
    ASSERT_EQ(h.jahre.size(), 2u);
    EXPECT_EQ(h.jahre[0].jahr, 2023);
    EXPECT_EQ(h.jahre[1].jahr, 2024);
    EXPECT_EQ(h.monate[0].anzahl, 2);
    // The sum is divided by the sum: 40 euros for 4 nights and 10 euros for 2 nights give 50 / 6.
    // Averaging the two nightly costs, 10 and 5, would give 7.50 instead.
    EXPECT_EQ(*h.monate[0].je_nacht, 8.33);  // 50 / 6
    EXPECT_EQ(a.alle->anzahl, 4);
    // The period runs from the earliest arrival to the latest departure over all houses. Here the
    // start comes from the second row, so the order of the rows does not matter.
    EXPECT_EQ(*a.von, (text::Date{2023, 1, 10}));
    EXPECT_EQ(*a.bis, (text::Date{2024, 1, 22}));
    EXPECT_EQ(a.quellen_programm, 4);
    EXPECT_EQ(a.voraus_std, 350);
}

// The two stays cost 14 euros for 4 nights, hence 3.5 on average, and with two values the p90
// figure is the higher one. Each duration multiplies both: 7 nights give 7 * 3.5 = 24.5 and 7 *
// 5.25 = 36.75.
TEST(Auswerten, DauerSkaliertJeNachtUndP90) {
    // je_nacht 3.5 and p90 5.25 from rows with costs per night 1.75 and 5.25
    Zeilen zs{z("A", "2024-05-01", "2024-05-03", 1, 3.5),
              z("A", "2024-05-01", "2024-05-03", 1, 10.5)};
    const Auswertung a = auswerten(zs);
    const auto& g = a.haeuser[0].gesamt;
    // These two stop the test on failure, since the expected values below are all multiples of
    // them.
    ASSERT_EQ(g.je_nacht, 3.5);
    ASSERT_EQ(g.p90_nacht, 5.25);
    const std::vector<std::tuple<int, double, double>> erwartet = {{7, 24.5, 36.75},
                                                                   {14, 49.0, 73.5},
                                                                   {21, 73.5, 110.25},
                                                                   {28, 98.0, 147.0},
                                                                   {42, 147.0, 220.5}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(a.haeuser[0].dauer[i].naechte, std::get<0>(erwartet[i]));
        EXPECT_EQ(a.haeuser[0].dauer[i].mittel, std::get<1>(erwartet[i]));
        EXPECT_EQ(a.haeuser[0].dauer[i].hoch, std::get<2>(erwartet[i]));
    }
}

// The rankings hold pointers into the list that was passed in, so the tests compare addresses.
// That list must outlive the result and must not be resized while the rankings are in use.
TEST(Auswerten, RanglistenStabilUndAufDenZeilenDesAufrufers) {
    Zeilen zs{z("A", "2024-05-01", "2024-05-03", 1, 5.0),   // 2.50
              z("A", "2024-06-01", "2024-06-03", 1, 5.0),   // 2.50
              z("A", "2024-07-01", "2024-07-01", 1, 9.0),   // no nights: 0
              z("A", "2024-08-01", "2024-08-03", 1, 5.0)};  // 2.50
    const Auswertung a = auswerten(zs);
    const auto& h = a.haeuser[0];
    ASSERT_EQ(h.teuerste.size(), 4u);
    EXPECT_EQ(h.teuerste[0], &zs[0]);
    EXPECT_EQ(h.teuerste[1], &zs[1]);
    EXPECT_EQ(h.teuerste[2], &zs[3]);
    EXPECT_EQ(h.teuerste[3], &zs[2]);
    // The stay without nights has a figure of 0. It ranks last among the dearest but is left out
    // here, where it would otherwise come first as the most economical.
    ASSERT_EQ(h.sparsamste.size(), 3u);
    EXPECT_EQ(h.sparsamste[0], &zs[0]);
    EXPECT_EQ(h.sparsamste[1], &zs[1]);
    EXPECT_EQ(h.sparsamste[2], &zs[3]);
    // the stored, rounded value decides: 10/3 and 3.333 both give 3.33
    Zeilen gleich{
        z("A", "2024-05-01", "2024-05-04", 1, 10.0), z("A", "2024-05-01", "2024-05-04", 1, 9.999),
        z("A", "2024-05-01", "2024-05-02", 1, 7.0),  z("A", "2024-05-01", "2024-05-02", 1, 1.0),
        z("A", "2024-05-01", "2024-05-02", 1, 2.0),  z("A", "2024-05-01", "2024-05-02", 1, 8.0)};
    const Auswertung b = auswerten(gleich);
    // Six rows give five entries, so the list is cut at five. The figures are 3.33, 3.33, 7, 1, 2
    // and 8, and the 1 drops out.
    ASSERT_EQ(b.haeuser[0].teuerste.size(), 5u);
    EXPECT_EQ(b.haeuser[0].teuerste[0], &gleich[5]);
    EXPECT_EQ(b.haeuser[0].teuerste[2], &gleich[0]);
    EXPECT_EQ(b.haeuser[0].teuerste[3], &gleich[1]);
    EXPECT_EQ(b.haeuser[0].sparsamste[0], &gleich[3]);
    ASSERT_EQ(b.haeuser[0].sparsamste.size(), 5u);
    // Unrounded, the second row (3.333) would be cheaper than the first (3.3333...) and come
    // before it. With equal rounded values the order of the rows stands.
    EXPECT_EQ(b.haeuser[0].sparsamste[2], &gleich[0]);
    EXPECT_EQ(b.haeuser[0].sparsamste[3], &gleich[1]);
}

// The key figures are set by hand, so the arithmetic is tested without rows. 100 kWh * 0.30 = 30
// and 5 m³ * 4.00 = 20 make 50 in purchase costs; of the 80 charged 30 remain, or 3 per night over
// 10 nights.
TEST(Einkauf, EinHaus) {
    Kennzahlen g;
    g.kwh = 100;
    g.m3 = 5;
    g.naechte = 10;
    g.kosten = 80;
    g.strom = 60;
    g.wasser = 20;
    const auto beide = einkauf_von(g, Preispaar{0.30, 4.00});
    ASSERT_TRUE(beide);
    EXPECT_EQ(beide->strom, 30.0);
    EXPECT_EQ(beide->wasser, 20.0);
    EXPECT_EQ(beide->kosten, 50.0);
    EXPECT_EQ(beide->je_nacht, 5.0);
    EXPECT_EQ(beide->gewinn, 30.0);
    EXPECT_EQ(beide->gewinn_strom, 30.0);
    EXPECT_EQ(beide->gewinn_wasser, 0.0);
    EXPECT_EQ(beide->gewinn_nacht, 3.0);
    EXPECT_TRUE(beide->fehlt.empty());
    // A missing water price adds no purchase cost, so the whole 20 charged for water counts as
    // gain: 80 - 30 = 50. The entry in fehlt tells the reader that the figure is incomplete.
    const auto nur_strom = einkauf_von(g, Preispaar{0.30, std::nullopt});
    EXPECT_EQ(nur_strom->kosten, 30.0);
    EXPECT_EQ(nur_strom->je_nacht, 3.0);
    EXPECT_EQ(nur_strom->gewinn, 50.0);
    EXPECT_EQ(nur_strom->gewinn_wasser, 20.0);
    EXPECT_EQ(nur_strom->gewinn_nacht, 5.0);
    EXPECT_EQ(nur_strom->fehlt, std::vector<std::string>{"Wasser"});
    const auto null = einkauf_von(g, Preispaar{0.0, std::nullopt});  // 0 is a price
    EXPECT_EQ(null->fehlt, std::vector<std::string>{"Wasser"});
    EXPECT_EQ(null->gewinn, 80.0);
    // With no price at all there is no comparison, which differs from a comparison full of zeros.
    EXPECT_FALSE(einkauf_von(g, Preispaar{std::nullopt, std::nullopt}));
    EXPECT_FALSE(einkauf_von(g, std::nullopt));
    // Without nights the figures per night are 0 and nothing is divided by zero.
    g.naechte = 0;
    EXPECT_EQ(einkauf_von(g, Preispaar{0.30, 4.00})->je_nacht, 0.0);
    EXPECT_EQ(einkauf_von(g, Preispaar{0.30, 4.00})->gewinn_nacht, 0.0);
    // the unrounded difference is divided: 0.034 / 2 gives 0.02, the rounded 0.03 / 2 0.01
    Kennzahlen k;
    k.kosten = 0.034;
    k.naechte = 2;
    k.kwh = 1;
    EXPECT_EQ(einkauf_von(k, Preispaar{0.0, 0.0})->gewinn, 0.03);
    EXPECT_EQ(einkauf_von(k, Preispaar{0.0, 0.0})->gewinn_nacht, 0.02);
}

TEST(Einkauf, AlleHaeuser) {
    Zeilen zs{z("A", "2024-05-01", "2024-05-03", 1, 10.0, 1, 10),
              z("B", "2024-05-01", "2024-05-05", 1, 20.0, 2, 20)};
    // Each house has one of its two prices, which is enough for a total. Its list of missing
    // prices combines those of both houses. Charged 30 less 9 leaves 21, and over 2 + 4 = 6 nights
    // that is 1.5 in cost and 3.5 in gain per night.
    const Auswertung beide =
        auswerten(zs, 400, {{"A", {0.5, std::nullopt}}, {"B", {std::nullopt, 2.0}}});
    ASSERT_TRUE(beide.ek_alle);
    EXPECT_EQ(beide.ek_alle->fehlt, (std::vector<std::string>{"Strom", "Wasser"}));
    EXPECT_EQ(beide.ek_alle->kosten, 9.0);  // 5 + 4
    EXPECT_EQ(beide.ek_alle->gewinn, 21.0);
    EXPECT_EQ(beide.ek_alle->je_nacht, 1.5);
    EXPECT_EQ(beide.ek_alle->gewinn_nacht, 3.5);
    // B has rows but no price, so there is no total, as A's purchase costs would be set against
    // the charges of both houses. The price for X, which has no rows, does not fill that gap.
    const Auswertung eins = auswerten(zs, 400, {{"A", {0.5, 1.0}}, {"X", {0.5, 1.0}}});
    EXPECT_TRUE(eins.haeuser[0].ek);
    EXPECT_FALSE(eins.haeuser[1].ek);
    EXPECT_FALSE(eins.ek_alle);
}

}  // namespace
