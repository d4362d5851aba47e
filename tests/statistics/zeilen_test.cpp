// Statistics rows from the bookings: which stays count, consumption, costs, advance, balance,
// source and the per-call reading of colours and settings.
#include <gtest/gtest.h>

#include "core/fehler.hpp"
#include "core/hausfarben.hpp"
#include "statistics/zeilen.hpp"
#include "tests/statistics/umgebung.hpp"

using namespace stattest;
using nk_statistik::nk_statistik_daten;

namespace {

struct Fixture : ::testing::Test {
    int64_t h = 0, g = 0;
    // The tests share one database, so each starts by emptying it; h has a valid colour of its own
    // and g a name without a portal prefix.
    void SetUp() override {
        leeren();
        h = haus("Seeblick", "#123abc");
        g = gast("Anna Schulz");
    }
    // Seven nights by default, with the meter readings and prices that Aufenthalt brings, so a
    // test sets only what its case is about.
    Aufenthalt stay(const std::string& an = "2024-05-01", const std::string& ab = "2024-05-08") {
        Aufenthalt a;
        a.hid = h;
        a.gid = g;
        a.an = an;
        a.ab = ab;
        return a;
    }
};

using Zeilen = Fixture;

TEST_F(Zeilen, WelcheAufenthalteZaehlen) {
    EXPECT_TRUE(nk_statistik_daten().empty());
    Aufenthalt ohne = stay("2024-01-01", "2024-01-05");
    // Without either end reading the stay has nothing to settle and is left out.
    ohne.strom_ende = nullptr;
    ohne.wasser_ende = nullptr;
    buchung(ohne);
    Aufenthalt storno = stay("2024-02-01", "2024-02-05");
    storno.status = "storniert";
    buchung(storno);
    Aufenthalt angebot = stay("2024-03-01", "2024-03-05");
    // An offer counts like a confirmed booking; of the two statuses tried here only the cancelled
    // one drops out.
    angebot.status = "angebot";
    const int64_t a = buchung(angebot);
    Aufenthalt verwaist = stay("2024-04-01", "2024-04-05");
    // No guest has this id, so the stay is missing from the rows although its readings are
    // complete.
    verwaist.gid = 999;
    buchung(verwaist);
    // One end reading is enough. This stay is stored last but leaves first, on 2023-06-04, so it
    // also proves the sorting.
    Aufenthalt nur_wasser = stay("2023-06-01", "2023-06-04");
    nur_wasser.strom_start = nullptr;
    nur_wasser.strom_ende = nullptr;
    const int64_t w = buchung(nur_wasser);
    const auto z = nk_statistik_daten();
    ASSERT_EQ(z.size(), 2u);
    EXPECT_EQ(z[0].id, w);  // by departure
    EXPECT_EQ(z[1].id, a);
}

TEST_F(Zeilen, VerbrauchKostenUndSaldo) {
    struct Fall {
        const char* was;
        sql::Value strom_start, strom_ende, strom_frei, wasser_start, wasser_ende, anzahlung;
        const char* modus;  // nullptr: setting missing
        double kwh, m3, strom, wasser, kosten, voraus, saldo;
    };
    // Prices stay at 0.4 and 5.0: 128 kWh give 51.2, 6.01 m³ give 30.05, together 81.25, and 400
    // paid in advance leaves 318.75. A free amount of 100 kWh cuts the cost to 28 × 0.4 = 11.2 but
    // not the consumption shown. A meter running backwards shows -10 kWh and costs 0. An end
    // reading without a start makes the stay count with consumption 0. Only the mode "kaution"
    // keeps the deposit out of the balance; an empty or missing mode acts like "nebenkosten".
    const std::vector<Fall> faelle = {
        {"Vorauszahlung", 1000.0, 1128.0, nullptr, 10.0, 16.01, 400.0, "nebenkosten", 128, 6.01,
         51.2, 30.05, 81.25, 400, 318.75},
        {"ohne Anzahlung", 1000.0, 1128.0, nullptr, 10.0, 16.01, nullptr, "nebenkosten", 128, 6.01,
         51.2, 30.05, 81.25, 0, -81.25},
        {"leerer Modus", 1000.0, 1128.0, nullptr, 10.0, 16.01, 400.0, "", 128, 6.01, 51.2, 30.05,
         81.25, 400, 318.75},
        {"fehlender Modus", 1000.0, 1128.0, nullptr, 10.0, 16.01, 400.0, nullptr, 128, 6.01, 51.2,
         30.05, 81.25, 400, 318.75},
        {"Kaution", 1000.0, 1128.0, nullptr, 10.0, 16.01, 400.0, "kaution", 128, 6.01, 51.2, 30.05,
         81.25, 0, -81.25},
        {"Freimenge", 1000.0, 1128.0, 100.0, 10.0, 16.01, 0.0, "nebenkosten", 128, 6.01, 11.2,
         30.05, 41.25, 0, -41.25},
        {"Zähler rückwärts", 1000.0, 990.0, nullptr, 10.0, 16.01, 0.0, "nebenkosten", -10, 6.01, 0,
         30.05, 30.05, 0, -30.05},
        {"nur Wasser-Ende", nullptr, nullptr, nullptr, nullptr, 16.01, 250.0, "nebenkosten", 0, 0,
         0, 0, 0, 250, 250},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        kern::ex("DELETE FROM bookings");
        // The setting outlives a case, so each one writes or deletes it and never inherits the
        // mode before it.
        if (f.modus)
            einstellung("anzahlung_modus", f.modus);
        else
            kern::ex("DELETE FROM settings WHERE key='anzahlung_modus'");
        Aufenthalt a = stay();
        a.strom_start = f.strom_start;
        a.strom_ende = f.strom_ende;
        a.strom_frei = f.strom_frei;
        a.wasser_start = f.wasser_start;
        a.wasser_ende = f.wasser_ende;
        a.anzahlung = f.anzahlung;
        buchung(a);
        const auto z = nk_statistik_daten();
        ASSERT_EQ(z.size(), 1u);
        // Differences such as 16.01 - 10.0 are not exact in binary, so the comparison allows a few
        // units in the last place.
        EXPECT_DOUBLE_EQ(z[0].kwh, f.kwh);
        EXPECT_DOUBLE_EQ(z[0].m3, f.m3);
        EXPECT_DOUBLE_EQ(z[0].strom, f.strom);
        EXPECT_DOUBLE_EQ(z[0].wasser, f.wasser);
        EXPECT_DOUBLE_EQ(z[0].kosten, f.kosten);
        EXPECT_DOUBLE_EQ(z[0].voraus, f.voraus);
        EXPECT_DOUBLE_EQ(z[0].saldo, f.saldo);
    }
}

TEST_F(Zeilen, PersonenGastFarbeErledigtQuelle) {
    const int64_t ohne_farbe = haus("Dünenhaus", "");
    // One digit short of a colour; like the empty one above it must give way to the colour derived
    // from the house id.
    const int64_t falsche_farbe = haus("Kate", "#12345");
    struct Fall {
        int64_t hid;
        std::string gast;
        sql::Value erwachsene, kinder, notizen, erledigt;
        std::string farbe, anzeige;
        long personen;
        bool ist_erledigt;
        const char* quelle;
    };
    // A missing number of adults or children counts as 0, and an empty settled date as not
    // settled. The source is "Excel" only for the note with "Nebenkostenabrechnung Nr. 7 aus
    // Excel"; the third case has both parts in the other order and the fourth only the end, so
    // both stay "Programm".
    const std::vector<Fall> faelle = {
        {h, "Anna Schulz", 2, nullptr, nullptr, nullptr, "#123abc", "Anna Schulz", 2, false,
         "Programm"},
        {h, "Boeking 4711 door Jan de Vries", 0, 0,
         "x\nNebenkostenabrechnung Nr. 7 aus Excel: 1,00 €", "2024-06-01", "#123abc",
         "Jan de Vries", 0, true, "Excel"},
        {ohne_farbe, "Ben", nullptr, 3, "Aus Excel-Liste übernommen (Nebenkostenabrechnung Nr. 3)",
         "", kern::hausfarbe(ohne_farbe, ""), "Ben", 3, false, "Programm"},
        {falsche_farbe, "Cleo", 1, 1, "aus Excel", nullptr, kern::hausfarbe(falsche_farbe, ""),
         "Cleo", 2, false, "Programm"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.gast);
        kern::ex("DELETE FROM bookings");
        Aufenthalt a = stay();
        a.hid = f.hid;
        a.gid = gast(f.gast);
        a.erwachsene = f.erwachsene;
        a.kinder = f.kinder;
        a.notizen = f.notizen;
        a.nk_erledigt = f.erledigt;
        buchung(a);
        const auto z = nk_statistik_daten();
        ASSERT_EQ(z.size(), 1u);
        EXPECT_EQ(z[0].farbe, f.farbe);
        EXPECT_EQ(z[0].gast, f.anzeige);
        EXPECT_EQ(z[0].personen, f.personen);
        EXPECT_EQ(z[0].erledigt, f.ist_erledigt);
        EXPECT_EQ(z[0].quelle, f.quelle);
        EXPECT_EQ(z[0].naechte, 7);
    }
}

TEST_F(Zeilen, VonJahr) {
    // The year is that of the departure: this stay belongs to 2023, the next one, leaving on 1
    // January, to 2024. Year 0 means no limit, as does leaving it out.
    buchung(stay("2023-12-20", "2023-12-31"));
    buchung(stay("2023-12-28", "2024-01-01"));
    EXPECT_EQ(nk_statistik_daten(2024).size(), 1u);
    EXPECT_EQ(nk_statistik_daten(0).size(), 2u);
    EXPECT_EQ(nk_statistik_daten().size(), 2u);
    EXPECT_EQ(nk_statistik_daten(2025).size(), 0u);
}

TEST_F(Zeilen, UnlesbaresDatumBeendetDenAufruf) {
    // February 2024 ends on the 29th. The bad row is not skipped; it fails the whole call.
    buchung(stay("2024-02-01", "2024-02-30"));
    EXPECT_THROW(nk_statistik_daten(), Fehler);
}

}  // namespace
