// The period record: order, filter, totals and groups of stored rows and booking lines.
#include <gtest/gtest.h>

#include "cashbook/kassenbuch.hpp"
#include "core/datenbank.hpp"
#include "tests/cashbook/umgebung.hpp"
#include "tests/payments/hilfe.hpp"

using namespace kassenbuch;
using kassentest::eintrag;

namespace {

std::vector<std::string> texte(const std::vector<Eintrag>& l) {
    std::vector<std::string> out;
    for (const Eintrag& e : l) out.push_back(e.text);
    return out;
}

using V = std::vector<std::string>;

}  // namespace

TEST(Eintraege, LeererZeitraum) {
    kassentest::leeren();
    const Periode d = eintraege("2024-03-01", "2024-03-31", std::nullopt);
    EXPECT_TRUE(d.ein.empty());
    EXPECT_TRUE(d.aus.empty());
    EXPECT_EQ(d.summe_ein, 0.0);
    EXPECT_EQ(d.ergebnis, 0.0);
    EXPECT_TRUE(d.kat_ein.empty());
    EXPECT_TRUE(d.zahlweg.empty());
}

TEST(Eintraege, ReihenfolgeAmSelbenTag) {
    kassentest::leeren();
    // a deposit paid on 2024-03-10 becomes a booking line of that day
    zahlungstest::buchung_anlegen({{"anreise", "2024-03-20"},
                                   {"abreise", "2024-03-24"},
                                   {"anzahlung", 200.0},
                                   {"anzahlung_bezahlt", "2024-03-10"}});
    eintrag("2024-03-10", "einnahme", 5, "Miete", nullptr, "Bar", "zweite");
    eintrag("2024-03-10", "ausgabe", 200, "Strom", nullptr, "Privat", "ausgabe");
    eintrag("2024-03-10", "einnahme", 6, "Miete", nullptr, "Bar", "dritte");
    eintrag("2024-03-09", "einnahme", 1, "Miete", nullptr, "Bar", "erste");
    const Periode d = eintraege("2024-03-01", "2024-03-31", std::nullopt);
    EXPECT_EQ(texte(d.ein), (V{"erste", "zweite", "dritte", "Jansen"}));
    EXPECT_TRUE(d.ein.back().automatisch);
    EXPECT_EQ(d.ein.back().zahlweg, "DKB");
    // on 2024-03-10 the expense comes first, so "Privat" is met before the booking's "DKB";
    // both have 200 and keep that order
    ASSERT_EQ(d.zahlweg.size(), 3u);
    EXPECT_EQ(d.zahlweg[0].zahlweg, "Privat");
    EXPECT_EQ(d.zahlweg[1].zahlweg, "DKB");
    EXPECT_EQ(d.zahlweg[2].zahlweg, "Bar");
}

TEST(Eintraege, HausfilterUndZeilenOhneHaus) {
    kassentest::leeren();
    eintrag("2024-03-01", "ausgabe", 10, "Strom", 1, "", "haus1");
    eintrag("2024-03-02", "ausgabe", 20, "Strom", 2, "", "haus2");
    eintrag("2024-03-03", "ausgabe", 30, "", nullptr, "", "alle");
    eintrag("2024-04-01", "ausgabe", 40, "", nullptr, "", "april");
    EXPECT_EQ(texte(eintraege("2024-03-01", "2024-03-31", 2).aus), (V{"haus2"}));
    EXPECT_EQ(texte(eintraege("2024-03-01", "2024-03-31", 0).aus), (V{"haus1", "haus2", "alle"}));
    const Periode d = eintraege("2024-03-01", "2024-03-31", std::nullopt);
    EXPECT_EQ(d.aus[0].haus, "Möwe");
    EXPECT_EQ(d.aus[2].haus, std::nullopt);
    EXPECT_EQ(d.kat_aus, (std::vector<Gruppe>{{"Strom", 30.0}, {"–", 30.0}}));
    EXPECT_EQ(d.zahlweg.size(), 1u);
    EXPECT_EQ(d.zahlweg[0].zahlweg, "–");
}

TEST(Eintraege, RundungGruppenGegenSummen) {
    kassentest::leeren();
    for (int i = 0; i < 3; ++i) eintrag("2024-03-05", "ausgabe", 0.333, "Porto");
    const Periode d = eintraege("2024-03-01", "2024-03-31", std::nullopt);
    EXPECT_EQ(d.kat_aus, (std::vector<Gruppe>{{"Porto", 0.99}}));
    EXPECT_DOUBLE_EQ(d.summe_aus, 1.0);
    EXPECT_DOUBLE_EQ(d.zahlweg[0].aus, 1.0);
}

TEST(Eintraege, ZahlwegOrdnungMarkerZuletztUndNegativesErgebnis) {
    kassentest::leeren();
    eintrag("2024-03-01", "einnahme", 100, "A", nullptr, "Bar");
    eintrag("2024-03-02", "einnahme", 120, "B", nullptr, "DKB");
    eintrag("2024-03-03", "ausgabe", 50, "C", nullptr, "Bar");
    eintrag("2024-03-04", "ausgabe", 200.5, "C", nullptr, "DKB");
    // a deletion marker: amount 0, its group sorts after every positive one
    kern::ex(
        "INSERT INTO kasse(datum,typ,kategorie,betrag,zahlweg,text,dauer_id) "
        "VALUES('2024-03-01','ausgabe','Kredit',0,'ULVA','(gelöscht)',9)");
    const Periode d = eintraege("2024-03-01", "2024-03-31", std::nullopt);
    EXPECT_DOUBLE_EQ(d.summe_ein, 220.0);
    EXPECT_DOUBLE_EQ(d.summe_aus, 250.5);
    EXPECT_DOUBLE_EQ(d.ergebnis, -30.5);
    EXPECT_EQ(d.kat_aus, (std::vector<Gruppe>{{"C", 250.5}, {"Kredit", 0.0}}));
    EXPECT_EQ(d.kat_ein, (std::vector<Gruppe>{{"B", 120.0}, {"A", 100.0}}));
    ASSERT_EQ(d.zahlweg.size(), 3u);
    EXPECT_EQ(d.zahlweg[0].zahlweg, "DKB");  // 320.50
    EXPECT_EQ(d.zahlweg[1].zahlweg, "Bar");  // 150.00
    EXPECT_EQ(d.zahlweg[2].zahlweg, "ULVA");
    EXPECT_EQ(d.aus.front().text, "(gelöscht)");
}

TEST(Eintraege, GleicheSummenBehaltenReihenfolge) {
    kassentest::leeren();
    eintrag("2024-03-01", "einnahme", 100, "Y", nullptr, "P");
    eintrag("2024-03-01", "ausgabe", 50, "", nullptr, "Q");
    eintrag("2024-03-02", "einnahme", 100, "X", nullptr, "R");
    eintrag("2024-03-03", "einnahme", 120, "Z", nullptr, "S");
    const Periode d = eintraege("2024-03-01", "2024-03-31", std::nullopt);
    EXPECT_EQ(d.kat_ein, (std::vector<Gruppe>{{"Z", 120.0}, {"Y", 100.0}, {"X", 100.0}}));
    // Q (expense, same day) is met before P; S 120 sorts before P 100 = R 100
    ASSERT_EQ(d.zahlweg.size(), 4u);
    EXPECT_EQ(d.zahlweg[0].zahlweg, "S");
    EXPECT_EQ(d.zahlweg[1].zahlweg, "P");
    EXPECT_EQ(d.zahlweg[2].zahlweg, "R");
    EXPECT_EQ(d.zahlweg[3].zahlweg, "Q");
}

TEST(Eintraege, JahrGleichDreizehnAbfragen) {
    kassentest::leeren();
    zahlungstest::buchung_anlegen({{"anreise", "2024-01-30"},
                                   {"abreise", "2024-02-03"},
                                   {"anzahlung", 100.0},
                                   {"anzahlung_bezahlt", "2024-01-05"},
                                   {"rest_bezahlt", "2024-02-10"}});
    zahlungstest::buchung_anlegen({{"house_id", 2},
                                   {"anreise", "2024-06-01"},
                                   {"abreise", "2024-06-05"},
                                   {"anzahlung", 50.0},
                                   {"anzahlung_bezahlt", "2024-05-31"}});
    eintrag("2024-01-05", "ausgabe", 10, "Strom", 1, "Bar");
    eintrag("2024-02-29", "einnahme", 20, "", nullptr, "");
    eintrag("2024-06-30", "ausgabe", 0.333, "Porto", 2, "DKB");
    eintrag("2024-12-31", "einnahme", 1, "X", 2, "DKB");
    eintrag("2023-12-31", "einnahme", 1, "X", 2, "DKB");
    const auto gleich = [](const Periode& a, const Periode& b, const std::string& wo) {
        EXPECT_EQ(texte(a.ein), texte(b.ein)) << wo;
        EXPECT_EQ(texte(a.aus), texte(b.aus)) << wo;
        EXPECT_EQ(a.summe_ein, b.summe_ein) << wo;
        EXPECT_EQ(a.summe_aus, b.summe_aus) << wo;
        EXPECT_EQ(a.ergebnis, b.ergebnis) << wo;
        EXPECT_EQ(a.kat_ein, b.kat_ein) << wo;
        EXPECT_EQ(a.kat_aus, b.kat_aus) << wo;
        ASSERT_EQ(a.zahlweg.size(), b.zahlweg.size()) << wo;
        for (size_t i = 0; i < a.zahlweg.size(); ++i) {
            EXPECT_EQ(a.zahlweg[i].zahlweg, b.zahlweg[i].zahlweg) << wo;
            EXPECT_EQ(a.zahlweg[i].ein, b.zahlweg[i].ein) << wo;
        }
    };
    for (const std::optional<long long> haus :
         {std::optional<long long>(), std::optional<long long>(2)}) {
        const Jahr j = jahr_eintraege(2024, haus);
        gleich(j.ganz, eintraege("2024-01-01", "2024-12-31", haus), "Jahr");
        for (int m = 1; m <= 12; ++m) {
            char mo[8];
            std::snprintf(mo, sizeof mo, "2024-%02d", m);
            const auto [von, bis] = monat_grenzen(mo);
            gleich(j.monate[static_cast<size_t>(m - 1)], eintraege(von, bis, haus), mo);
        }
    }
    // the rest paid after departure counts in January, the arrival month
    EXPECT_EQ(jahr_eintraege(2024, std::nullopt).monate[0].ein.size(), 2u);
}
