/*
 * Pins how meter readings on a booking row become money: first the figures per meter, then invoice
 * lines with text and VAT rate, then the statement that sets the costs against the advance. Rows
 * are made in memory and settings come from einstellungen() with a few keys overridden, so a case
 * states just the columns and keys it is about. The statement cases run the full calculation and
 * the short one without lines side by side and expect the same figures. The last test covers the
 * step before all this, reading a typed number.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "core/fehler.hpp"
#include "pricing/nebenkosten.hpp"
#include "tests/pricing/hilfe.hpp"

using namespace preise;
using preistest::einstellungen;

namespace {
// Names and values are pushed in step, so position i in one list belongs to position i in the
// other. A column that is not passed does not exist in the row, which is a different case from one
// passed as nullptr.
sql::Row buchung(std::vector<std::pair<std::string, sql::Value>> werte) {
    std::vector<std::string> spalten;
    std::vector<sql::Value> v;
    for (auto& [k, x] : werte) {
        spalten.push_back(k);
        v.push_back(x);
    }
    return sql::Row(std::make_shared<std::vector<std::string>>(spalten), v);
}
}  // namespace

TEST(Nebenkosten, ZaehlerwerteUndZeilen) {
    // Electricity: 12400.0 - 12345.6 = 54.4 used, less 10.0 free leaves 44.4, and 44.4 × 0.35 =
    // 15.54. Water has a NULL allowance, so the full 2.5 is charged: 2.5 × 4.5 = 11.25.
    const auto b = buchung({{"strom_start", 12345.6},
                            {"strom_ende", 12400.0},
                            {"strom_frei", 10.0},
                            {"strom_preis", 0.35},
                            {"wasser_start", 3.0},
                            {"wasser_ende", 5.5},
                            {"wasser_frei", nullptr},
                            {"wasser_preis", 4.5}});
    const Nebenkosten n = utility_calc(b);
    ASSERT_TRUE(n.strom && n.wasser);
    // The JSON is compared as text, so key order and number form count too: a reading prints as
    // 12400.0, the NULL allowance of water as a plain 0.
    EXPECT_EQ(
        to_json(*n.strom).dump(),
        R"j({"start":12345.6,"ende":12400.0,"verbrauch":54.4,"frei":10.0,"abrechenbar":44.4,)j"
        R"j("preis":0.35,"kosten":15.54,"einheit":"kWh"})j");
    EXPECT_EQ(to_json(*n.wasser).dump(),
              R"j({"start":3.0,"ende":5.5,"verbrauch":2.5,"frei":0,"abrechenbar":2.5,)j"
              R"j("preis":4.5,"kosten":11.25,"einheit":"m³"})j");

    const Preiszeilen de = utility_lines(b, einstellungen(), "de");
    ASSERT_EQ(de.size(), 2u);
    EXPECT_EQ(
        de[0].text,
        "Stromverbrauch: Zählerstand 12.345,6 → 12.400,0 = 54,40 kWh, abzgl. 10,00 kWh inklusive");
    EXPECT_EQ(de[1].text, "Wasserverbrauch: Zählerstand 3,0 → 5,5 = 2,50 m³");
    // The quantity on the line is the billable 44.4, not the 54.4 used, and there is no sum in it
    // at this stage.
    EXPECT_EQ(
        to_json(de[0]).dump(),
        R"j({"text":")j" + de[0].text +
            R"j(","menge":44.4,"einheit":"kWh","preis":0.35,"mwst":19.0,"kat":"nebenkosten"})j");
    EXPECT_DOUBLE_EQ(de[1].mwst, 7.0);
    const struct {
        const char* lang;
        std::string strom, wasser;
    } sprachen[] = {
        {"en",
         "Electricity usage: meter reading 12,345.6 → 12,400.0 = 54.40 kWh, less 10.00 kWh "
         "included",
         "Water usage: meter reading 3.0 → 5.5 = 2.50 m³"},
        {"nl",
         "Stroomverbruik: meterstand 12.345,6 → 12.400,0 = 54,40 kWh, min 10,00 kWh inbegrepen",
         "Waterverbruik: meterstand 3,0 → 5,5 = 2,50 m³"},
    };
    for (const auto& s : sprachen) {
        const Preiszeilen z = utility_lines(b, einstellungen(), s.lang);
        ASSERT_EQ(z.size(), 2u);
        EXPECT_EQ(z[0].text, s.strom);
        EXPECT_EQ(z[1].text, s.wasser);
    }
}

TEST(Nebenkosten, MwstEinstellungen) {
    const auto b = buchung({{"strom_start", 0.0},
                            {"strom_ende", 100.0},
                            {"strom_preis", 0.4},
                            {"wasser_start", 0.0},
                            {"wasser_ende", 2.0},
                            {"wasser_preis", 5.0}});
    // Expected rates, electricity first. Setting mwst_strom to 16 leaves water at 7, while
    // mwst_ausweisen at 0 brings both down to 0.
    struct Fall {
        kern::Einstellungen s;
        double strom, wasser;
    } faelle[] = {{einstellungen(), 19, 7},
                  {einstellungen({{"mwst_ausweisen", "1"}, {"mwst_strom", "16"}}), 16, 7},
                  {einstellungen({{"mwst_ausweisen", "0"}}), 0, 0},
                  {einstellungen({{"mwst_ausweisen", ""}}), 0, 0},
                  {einstellungen({{"mwst_strom", ""}}), 0, 7}};
    for (const auto& f : faelle) {
        const Preiszeilen l = utility_lines(b, f.s);
        ASSERT_EQ(l.size(), 2u);
        EXPECT_DOUBLE_EQ(l[0].mwst, f.strom);
        EXPECT_DOUBLE_EQ(l[1].mwst, f.wasser);
    }
}

TEST(Nebenkosten, Abrechnung) {
    struct Fall {
        std::vector<std::pair<std::string, sql::Value>> spalten;
        const char* modus;
        bool vorhanden;
        size_t zeilen;
        // saldo is the advance minus the costs: 400 - 123.45 = 276.55, and 400 - 450.2 = -50.2
        // where the advance does not suffice.
        double nk, voraus, saldo;
    } faelle[] = {
        // no complete meter: no statement
        {{{"strom_start", 1.0}, {"anzahlung", 400.0}}, "nebenkosten", false, 0, 0, 0, 0},
        // readings 0 and 0: a statement without lines
        {{{"strom_start", 0.0}, {"strom_ende", 0.0}, {"anzahlung", 400.0}},
         "nebenkosten",
         true,
         0,
         0,
         400,
         400},
        // consumption equal to the allowance: no line; one unit more: a line of 1.0
        {{{"strom_start", 10.0}, {"strom_ende", 20.0}, {"strom_frei", 10.0}, {"strom_preis", 0.5}},
         "nebenkosten",
         true,
         0,
         0,
         0,
         0},
        {{{"strom_start", 10.0}, {"strom_ende", 21.0}, {"strom_frei", 10.0}, {"strom_preis", 0.5}},
         "nebenkosten",
         true,
         1,
         0.5,
         0,
         -0.5},
        // price NULL: a line of 0
        {{{"wasser_start", 1.0}, {"wasser_ende", 4.0}, {"anzahlung", nullptr}},
         "",
         true,
         1,
         0,
         0,
         0},
        // costs 123.45 against an advance of 400, and 450.20 against it
        {{{"strom_start", 0.0}, {"strom_ende", 246.9}, {"strom_preis", 0.5}, {"anzahlung", 400.0}},
         "nebenkosten",
         true,
         1,
         123.45,
         400,
         276.55},
        {{{"strom_start", 0.0}, {"strom_ende", 900.4}, {"strom_preis", 0.5}, {"anzahlung", 400.0}},
         "nebenkosten",
         true,
         1,
         450.2,
         400,
         -50.2},
        // deposit mode: no advance
        {{{"strom_start", 0.0}, {"strom_ende", 246.9}, {"strom_preis", 0.5}, {"anzahlung", 400.0}},
         "miete",
         true,
         1,
         123.45,
         0,
         -123.45},
        // end below start: negative consumption, nothing charged
        {{{"strom_start", 50.0}, {"strom_ende", 40.0}, {"strom_preis", 0.5}}, "", true, 0, 0, 0, 0},
    };
    for (const auto& f : faelle) {
        const auto s = einstellungen({{"anzahlung_modus", f.modus}});
        const auto a = nk_abrechnung(buchung(f.spalten), s);
        // the figures without the lines, as lists of many stays take them
        const auto k = nk_summen(buchung(f.spalten), s);
        // Both functions must agree on whether there is a statement; these checks also guard the
        // dereferences of a and k below.
        ASSERT_EQ(a.has_value(), f.vorhanden);
        ASSERT_EQ(k.has_value(), f.vorhanden);
        if (!a) continue;
        ASSERT_EQ(a->lines.size(), f.zeilen);
        for (const auto& l : a->lines) EXPECT_TRUE(l.summe.has_value());
        // The cost total is the gross sum of the lines, so a stay within its allowance, having no
        // line, costs 0.
        EXPECT_DOUBLE_EQ(a->nk, totals(a->lines).brutto);
        for (const auto& [nk, voraus, saldo] :
             {std::tuple(a->nk, a->voraus, a->saldo), std::tuple(k->nk, k->voraus, k->saldo)}) {
            EXPECT_DOUBLE_EQ(nk, f.nk);
            EXPECT_DOUBLE_EQ(voraus, f.voraus);
            EXPECT_DOUBLE_EQ(saldo, f.saldo);
        }
        // No case has readings for both meters, so there is one VAT rate as soon as there is a
        // line.
        EXPECT_EQ(a->vat.size(), f.zeilen ? 1u : 0u);
    }
    const auto neg =
        nk_abrechnung(buchung({{"strom_start", 50.0}, {"strom_ende", 40.0}}), einstellungen());
    EXPECT_DOUBLE_EQ(neg->strom->verbrauch, -10.0);
    // The negative consumption stays visible while the billable amount stops at 0. Comparing the
    // text tells 0.0 from -0.0, which a comparison of doubles would not.
    EXPECT_EQ(zahl_json(neg->strom->abrechenbar).dump(), "0.0");
}

TEST(Nebenkosten, MwstJeSatzAufDerAbrechnung) {
    const auto b = buchung({{"strom_start", 0.0},
                            {"strom_ende", 100.0},
                            {"strom_preis", 0.35},
                            {"wasser_start", 0.0},
                            {"wasser_ende", 10.0},
                            {"wasser_preis", 4.5}});
    const auto a = nk_abrechnung(b, einstellungen());
    // One entry per rate, sorted by rate: water at 7 comes first although electricity is the first
    // line.
    ASSERT_EQ(a->vat.size(), 2u);
    // 35.00 at 19 %: 35 - 35/1.19 = 5.588.. -> 5.59; 45.00 at 7 %: 2.943.. -> 2.94
    EXPECT_DOUBLE_EQ(a->vat[0].rate, 7);
    EXPECT_DOUBLE_EQ(a->vat[0].steuer, 2.94);
    // Prices include VAT, so the net is what remains once the tax is taken out: 45.00 - 2.94 =
    // 42.06, and below 35.00 - 5.59 = 29.41.
    EXPECT_DOUBLE_EQ(a->vat[0].netto, 42.06);
    EXPECT_DOUBLE_EQ(a->vat[1].rate, 19);
    EXPECT_DOUBLE_EQ(a->vat[1].steuer, 5.59);
    EXPECT_DOUBLE_EQ(a->vat[1].netto, 29.41);
    EXPECT_DOUBLE_EQ(a->nk, 80);
}

TEST(ZaehlerZahl, Eingaben) {
    struct Fall {
        // No value means nothing was entered and is a valid result; text that is no number throws
        // instead. With both separators the later one is the decimal sign, so 1.234,5 and 1,234.5
        // are equal. A single dot is decimal: 1.234 is just above one, not a thousand.
        std::optional<std::string_view> text;
        std::optional<double> wert;
    } faelle[] = {{std::nullopt, std::nullopt},
                  {"   ", std::nullopt},
                  {"", std::nullopt},
                  {"1.234,5", 1234.5},
                  {"12 345,6", 12345.6},
                  {"0,35", 0.35},
                  {"1234.5", 1234.5},
                  {"1.234", 1.234},
                  {"1,234.5", 1234.5},
                  {" -7 ", -7},
                  {"1e3", 1000},
                  {"1.234.567,89", 1234567.89},
                  {"5.", 5},
                  {",5", 0.5}};
    for (const auto& f : faelle)
        EXPECT_EQ(zaehler_zahl(f.text), f.wert) << f.text.value_or("<nichts>");
    // Four hundred digits exceed the largest double, about 1.8e308, without any exponent. c_str()
    // below keeps the braced list to one element type, which the loop needs to deduce it.
    const std::string vierhundert(400, '9');
    for (const std::string falsch : {"12a", "1.2.3", "abc", "-", "1e", "1,2,3", "inf", "nan",
                                     "0x10", "--1", "1e999", "-1e400", vierhundert.c_str()})
        EXPECT_THROW(zaehler_zahl(falsch), Fehler) << falsch;
    // Both readings are finite, but 1e308 - (-1e308) overflows. With one reading missing there is
    // no difference to check, and two equal ones give 0.
    EXPECT_FALSE(zaehler_paar_endlich(-1e308, 1e308));
    EXPECT_TRUE(zaehler_paar_endlich(-1e308, std::nullopt));
    EXPECT_TRUE(zaehler_paar_endlich(1e308, 1e308));
}
