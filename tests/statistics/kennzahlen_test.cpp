// Key figures of a set of rows: sums before quotients, guards, p90 positions, persons below
// one, whole numbers rounded half to even and the advance's reach held in range.
#include <gtest/gtest.h>

#include <limits>

#include "statistics/kennzahlen.hpp"

namespace {

using nk_statistik::kennzahlen_von;
using nk_statistik::Zeile;

Zeile z(long naechte, long personen, double kosten, double saldo = 0, double kwh = 0,
        double m3 = 0) {
    Zeile r;
    r.naechte = naechte;
    r.personen = personen;
    r.kosten = kosten;
    r.saldo = saldo;
    r.kwh = kwh;
    r.m3 = m3;
    return r;
}

TEST(Kennzahlen, LeereListeIstUeberallNull) {
    const auto k = kennzahlen_von(nk_statistik::Zeilen{}, 400);
    const auto j = nk_statistik::to_json(k);
    EXPECT_EQ(j.size(), 30u);
    for (const auto& [name, wert] : j.items()) EXPECT_EQ(wert.get<double>(), 0.0) << name;
}

TEST(Kennzahlen, EinAufenthalt) {
    const auto k = kennzahlen_von(nk_statistik::Zeilen{z(7, 2, 70.0, 30.0)}, 400);
    EXPECT_EQ(k.anzahl, 1);
    EXPECT_EQ(k.naechte, 7);
    EXPECT_EQ(k.je_nacht, 10.0);
    EXPECT_EQ(k.je_person_nacht, 5.0);
    EXPECT_EQ(k.je_aufenthalt, 70.0);
    EXPECT_EQ(k.p90_nacht, 10.0);
    EXPECT_EQ(k.reicht_naechte, 40);
    EXPECT_EQ(k.gaeste, 2);
    EXPECT_EQ(k.gaeste_schnitt, 2.0);
    EXPECT_EQ(k.tage_schnitt, 7.0);
    EXPECT_EQ(k.je_gast_aufenthalt, 35.0);
    EXPECT_EQ(k.rueck, 30.0);
    EXPECT_EQ(k.nachzahl, 0.0);
    EXPECT_EQ(k.nach_anzahl, 0);
}

TEST(Kennzahlen, OhnePersonenUndOhneNaechte) {
    // 0 persons count as one; a stay without nights counts everywhere but in the p90 list.
    const auto k =
        kennzahlen_von(nk_statistik::Zeilen{z(4, 0, 40.0, -5.0), z(0, 3, 20.0, 0.0)}, 400);
    EXPECT_EQ(k.anzahl, 2);
    EXPECT_EQ(k.gaeste, 4);
    EXPECT_EQ(k.je_person_nacht, 15.0);  // 60 / (4*1 + 0*3)
    EXPECT_EQ(k.je_aufenthalt, 30.0);
    EXPECT_EQ(k.p90_nacht, 10.0);
    EXPECT_EQ(k.nach_anzahl, 1);
    EXPECT_EQ(k.nachzahl, 5.0);
    EXPECT_EQ(k.rueck, 0.0);  // a balance of exactly 0 counts nowhere
    EXPECT_EQ(k.je_gast_aufenthalt, 15.0);
}

TEST(Kennzahlen, P90Positionen) {
    const std::vector<std::pair<size_t, size_t>> faelle = {{1, 0},  {2, 1},  {5, 4},   {6, 4},
                                                           {10, 8}, {11, 9}, {16, 14}, {26, 22}};
    for (const auto& [m, pos] : faelle) {
        EXPECT_EQ(nk_statistik::p90_position(m), pos) << m;
        // nights 1 and costs i+1 give the sorted cost list 1..m, so the figure is the position+1
        nk_statistik::Zeilen zs;
        for (size_t i = m; i-- > 0;) zs.push_back(z(1, 1, static_cast<double>(i + 1)));
        EXPECT_EQ(kennzahlen_von(zs, 400).p90_nacht, static_cast<double>(pos + 1)) << m;
    }
    nk_statistik::Zeilen sechs;
    for (double je : {30.0, 9.5, 12.0, 10.25, 15.0, 11.0}) sechs.push_back(z(2, 1, je * 2));
    EXPECT_EQ(kennzahlen_von(sechs, 400).p90_nacht, 15.0);
}

TEST(Kennzahlen, ReichweiteDerVorauszahlung) {
    EXPECT_EQ(kennzahlen_von(nk_statistik::Zeilen{z(2, 1, 23.0)}, 400).reicht_naechte, 34);
    EXPECT_EQ(kennzahlen_von(nk_statistik::Zeilen{z(2, 1, 0.0)}, 400).reicht_naechte, 0);
    EXPECT_EQ(kennzahlen_von(nk_statistik::Zeilen{z(2, 1, 23.0)}, -400).reicht_naechte, -34);
    // a huge advance setting stays a defined whole number
    EXPECT_EQ(kennzahlen_von(nk_statistik::Zeilen{z(100000, 1, 0.001)}, 1e308).reicht_naechte,
              std::numeric_limits<int64_t>::max());
    EXPECT_EQ(kennzahlen_von(nk_statistik::Zeilen{z(2, 1, 23.0)}, -1e300).reicht_naechte,
              std::numeric_limits<int64_t>::min());
}

TEST(Kennzahlen, LiterAufGeradeGerundetUndSummenVorDemTeilen) {
    EXPECT_EQ(kennzahlen_von(nk_statistik::Zeilen{z(2, 1, 1.0, 0, 0, 0.005)}, 400).liter_tag, 2);
    EXPECT_EQ(kennzahlen_von(nk_statistik::Zeilen{z(2, 1, 1.0, 0, 0, 0.007)}, 400).liter_tag, 4);
    EXPECT_EQ(kennzahlen_von(nk_statistik::Zeilen{z(2, 1, 1.0, 0, 0, 0.5)}, 400).liter_tag, 250);
    // 0.0004 + 0.0004 sums to 0.001 (three decimals) before the division
    const auto k = kennzahlen_von(
        nk_statistik::Zeilen{z(1, 1, 0, 0, 0, 0.0004), z(1, 1, 0, 0, 0, 0.0004)}, 400);
    EXPECT_EQ(k.m3, 0.001);
    EXPECT_EQ(k.liter_tag, 0);  // 1 l / 2 nights = 0.5 -> 0
    EXPECT_EQ(k.liter_gast_aufenthalt, 0);
}

}  // namespace
