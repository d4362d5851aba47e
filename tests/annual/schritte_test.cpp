// The pure steps of the overview: colour lightening, night map and grid cells, key figures.
#include <gtest/gtest.h>

#include "annual/jahresuebersicht.hpp"
#include "core/fehler.hpp"

using namespace jahresuebersicht;
using text::Date;

namespace {

TEST(Hell, Beispiele) {
    const struct {
        const char* farbe;
        double anteil;
        const char* erwartet;
    } faelle[] = {
        {"#2563A8", 0, "#2563a8"},
        {"#2563a8", 1, "#ffffff"},
        {"#2563a8", 0.6, "#a8c1dc"},
        {"#b45309", 0.6, "#e1ba9d"},
        {"#000000", 0.88, "#e0e0e0"},
        // 0 + 255 * 0.5 = 127.5: half to even
        {"#000000", 0.5, "#808080"},
        {"#010101", 0.5, "#808080"},
    };
    for (const auto& f : faelle) EXPECT_EQ(hell(f.farbe, f.anteil), f.erwartet) << f.farbe;
    // One digit short, then a character that is not hexadecimal: both must throw instead of giving
    // some colour.
    EXPECT_THROW(hell("#12345", 0.5), Fehler);
    EXPECT_THROW(hell("#12g456", 0.5), Fehler);
}

// Sets only what the grid needs. Nights, price and payments keep their defaults, and tests that
// need them fill them in afterwards.
Jahresbuchung stay(const Date& an, const Date& ab, const char* status = "bestaetigt") {
    Jahresbuchung b;
    b.anreise = an;
    b.abreise = ab;
    b.status = status;
    return b;
}
// The 0 is the number of nights in the year. The grid still has to show the block, so it must go
// by the dates.
Sperre block(const Date& an, const Date& ab) {
    return {an, ab, "", 0};
}

const pdf::Color HAUS = pdf::Color::from("#2563a8");
// The house colour lightened by 0.6, the same pair as in the table of the Hell test. The two have
// to change together.
const pdf::Color ANGEBOT = pdf::Color::from("#a8c1dc");
const pdf::Color GESPERRT = pdf::Color::from("#B9B9B9");
const pdf::Color WOCHENENDE = pdf::Color::from("#F4F1EA");
const pdf::Color WEISS = pdf::WHITE;
// For cells of days that do not exist, such as 30 February.
const pdf::Color FEHLT = pdf::Color::from("#E6E2D8");

// One expected cell. The month comes first, so {6, 9} is 9 June; strich is the line at the left
// edge that marks an arrival.
struct Zelle {
    int monat, tag;
    pdf::Color farbe;
    bool strich;
};

// A cell shows the night that begins on its day, so the day of departure is free or belongs to the
// next guest. On 10 June the offer ends and the confirmed stay takes the cell with its arrival
// line. Stays cover blocks and weekends, and the later of two overlapping stays covers the
// earlier. A block gets no line, nor does 1 January when the guest arrived the year before.
TEST(Raster, TageszellenDerFaelle) {
    const struct {
        const char* was;
        int jahr;
        std::vector<Jahresbuchung> buchungen;
        std::vector<Sperre> sperren;
        std::vector<Zelle> zellen;
    } faelle[] = {
        {"3 to 7 March (Monday to Friday)",
         2025,
         {stay({2025, 3, 3}, {2025, 3, 7})},
         {},
         {{3, 3, HAUS, true},
          {3, 6, HAUS, false},
          {3, 7, WEISS, false},
          {3, 2, WOCHENENDE, false}}},
        {"changeover on 10 June",
         2025,
         {stay({2025, 6, 1}, {2025, 6, 10}, "angebot"), stay({2025, 6, 10}, {2025, 6, 14})},
         {},
         {{6, 9, ANGEBOT, false}, {6, 10, HAUS, true}, {6, 1, ANGEBOT, true}}},
        {"block under a stay",
         2025,
         {stay({2025, 5, 10}, {2025, 5, 20})},
         {block({2025, 5, 1}, {2025, 5, 15})},
         {{5, 1, GESPERRT, false},
          {5, 9, GESPERRT, false},
          {5, 10, HAUS, true},
          {5, 19, HAUS, false},
          {5, 20, WEISS, false}}},
        {"offer over an earlier confirmed stay",
         2025,
         {stay({2025, 8, 1}, {2025, 8, 10}), stay({2025, 8, 5}, {2025, 8, 12}, "angebot")},
         {},
         {{8, 1, HAUS, true},
          {8, 4, HAUS, false},
          {8, 5, ANGEBOT, true},
          {8, 9, ANGEBOT, false},
          {8, 11, ANGEBOT, false},
          {8, 12, WEISS, false}}},
        {"turn of the year, both ends",
         2025,
         {stay({2024, 12, 28}, {2025, 1, 3}), stay({2025, 12, 30}, {2026, 1, 2})},
         {},
         {{1, 1, HAUS, false},
          {1, 2, HAUS, false},
          {1, 3, WEISS, false},
          {12, 30, HAUS, true},
          {12, 31, HAUS, false}}},
        {"leap year",
         2024,
         {stay({2024, 2, 28}, {2024, 3, 2})},
         {},
         {{2, 29, HAUS, false}, {2, 30, FEHLT, false}, {2, 31, FEHLT, false}, {3, 1, HAUS, false}}},
        {"no leap year, short months",
         2025,
         {},
         {},
         {{2, 22, WOCHENENDE, false},
          {2, 28, WEISS, false},
          {2, 29, FEHLT, false},
          {4, 31, FEHLT, false},
          {6, 31, FEHLT, false},
          {9, 31, FEHLT, false},
          {11, 31, FEHLT, false},
          {2, 27, WEISS, false}}},
        {"arrival equals departure",
         2025,
         {stay({2025, 7, 7}, {2025, 7, 7})},
         {},
         {{7, 7, WEISS, false}}},
        {"century leap rule", 2100, {}, {}, {{2, 29, FEHLT, false}}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Hausjahr h;
        h.farbe = "#2563A8";
        h.buchungen = f.buchungen;
        h.sperren = f.sperren;
        // The map must have one entry per day of the year, whatever the stays reach beyond it on
        // either side.
        const auto n = belegung(h, f.jahr);
        EXPECT_EQ(n.size(), text::is_leap(f.jahr) ? 366u : 365u);
        for (const Zelle& z : f.zellen) {
            // Also asked for days that do not exist, such as 31 April; these must give the colour
            // FEHLT and have no entry in the map to look up.
            const Tageszelle t = tageszelle(n, h.farbe, f.jahr, z.monat, z.tag);
            // Compared as text, so that a failure prints the two colours in readable form.
            EXPECT_EQ(t.farbe.hex(), z.farbe.hex()) << z.tag << "." << z.monat;
            EXPECT_EQ(t.anreise, z.strich) << z.tag << "." << z.monat;
        }
    }
}

TEST(Kennzahlen, Faelle) {
    // Nights and price are set by hand because the key figures take them from the record. The
    // dates only decide whether the arrival falls in the year, which the price sum depends on.
    auto mit = [](const Date& an, const Date& ab, int tage, double betrag,
                  const char* status = "bestaetigt") {
        Jahresbuchung b = stay(an, ab, status);
        b.tage_jahr = tage;
        b.betrag = betrag;
        return b;
    };
    const struct {
        const char* was;
        int jahr;
        std::vector<Jahresbuchung> buchungen;
        std::vector<int> sperrtage;
        // In the order of kennzahl_texte: confirmed stays, nights, occupancy, blocked days,
        // prices, open payments. Occupancy is rounded to whole percent and not capped: 6 of 365 is
        // 1.64 and gives 2, 100 of 365 is 27.4 and gives 27, and 400 of 365 gives 110.
        std::array<const char*, 6> werte;
    } faelle[] = {
        {"nothing confirmed",
         2025,
         {mit({2025, 3, 1}, {2025, 3, 8}, 7, 500, "angebot")},
         {1},
         {"0", "0 von 365", "0 %", "1 Tage", "0,00 €", "0 Anz. · 0 Rest"}},
        {"leap year, half the year",
         2024,
         {mit({2024, 1, 1}, {2024, 7, 2}, 183, 1234.5)},
         {},
         {"1", "183 von 366", "50 %", "0 Tage", "1.234,50 €", "1 Anz. · 1 Rest"}},
        {"turn of the year counts nights, not the price of last year's arrival",
         2025,
         {mit({2024, 12, 28}, {2025, 1, 3}, 2, 600), mit({2025, 12, 28}, {2026, 1, 3}, 4, 700)},
         {2, 3},
         {"2", "6 von 365", "2 %", "5 Tage", "700,00 €", "2 Anz. · 2 Rest"}},
        {"overlaps add up beyond the year",
         2025,
         {mit({2025, 1, 1}, {2026, 1, 1}, 365, 0), mit({2025, 1, 1}, {2025, 2, 5}, 35, 0)},
         {},
         {"2", "400 von 365", "110 %", "0 Tage", "0,00 €", "2 Anz. · 2 Rest"}},
        {"100 of 365",
         2025,
         {mit({2025, 1, 1}, {2025, 4, 11}, 100, 0)},
         {},
         {"1", "100 von 365", "27 %", "0 Tage", "0,00 €", "1 Anz. · 1 Rest"}},
        {"1 of 366",
         2024,
         {mit({2024, 1, 1}, {2024, 1, 2}, 1, 0)},
         {},
         {"1", "1 von 366", "0 %", "0 Tage", "0,00 €", "1 Anz. · 1 Rest"}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Hausjahr h;
        h.buchungen = f.buchungen;
        // Arrival and departure are the same day, so the sum can come only from the number t; 2
        // and 3 give the 5 days expected above.
        for (int t : f.sperrtage) h.sperren.push_back({{f.jahr, 1, 1}, {f.jahr, 1, 1}, "", t});
        const auto texte = kennzahl_texte(kennzahlen(h, f.jahr), f.jahr);
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(texte[i].second, f.werte[i]) << texte[i].first;
    }
}

TEST(Kennzahlen, OffeneZahlungenZaehlenAuchOhneAnzahlung) {
    Hausjahr h;
    Jahresbuchung ohne = stay({2025, 5, 1}, {2025, 5, 3});  // no deposit, nothing paid
    Jahresbuchung bezahlt = stay({2025, 6, 1}, {2025, 6, 3});
    // Only this stay has its deposit paid, so the other two confirmed ones count as open deposits,
    // even without one agreed. The rest is open for this stay and the first, which makes 2 in both
    // figures; the offer counts in neither.
    bezahlt.mit_anzahlung = true;
    bezahlt.anz_bez = Date{2025, 5, 1};
    Jahresbuchung rest = stay({2025, 7, 1}, {2025, 7, 3});
    rest.rest_bez = Date{2025, 6, 1};
    h.buchungen = {ohne, bezahlt, rest, stay({2025, 8, 1}, {2025, 8, 3}, "angebot")};
    const auto k = kennzahlen(h, 2025);
    EXPECT_EQ(k.offen_anz, 2);
    EXPECT_EQ(k.offen_rest, 2);
    // The label names the year because stays that arrived earlier add their nights but not their
    // price.
    EXPECT_EQ(kennzahl_texte(k, 2025)[4].first, "Reisepreise (Anreise 2025)");
}

}  // namespace
