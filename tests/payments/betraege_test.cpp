/*
 * Checks the amounts a booking still owes and the summaries of its instalments against figures
 * worked out by hand. offene_zahlungen is handed booking, house and settings, whereas
 * soll_betraege can load the last two itself; both must arrive at the same rest. They differ on a
 * paid deposit, which is no longer open but still owed in the second sense. For instalments, the
 * summary of one booking and the one of all bookings round at different points. Each test creates
 * its own Datenbank before it uses the helpers.
 */
#include "payments/betraege.hpp"

#include <gtest/gtest.h>

#include "core/datenbank.hpp"
#include "payments/teilzahlungen.hpp"
#include "tests/payments/hilfe.hpp"

using namespace zahlungen;
using zahlungstest::Spalten;

namespace {

// Electricity read: 100 kWh at 0.50.
const std::pair<std::string, sql::Value> STROM_START{"strom_start", 1000.0};
// Electricity counts only with both readings: (1100 - 1000) * 0.5 = 50. With the start alone
// nothing is added.
const std::pair<std::string, sql::Value> STROM_ENDE{"strom_ende", 1100.0};
const std::pair<std::string, sql::Value> STROM_PREIS{"strom_preis", 0.5};

}  // namespace

// Four nights at 100, a cleaning of 50 and the tourist tax of 7 % on the nights: 478 in all.
TEST(Betraege, OffeneZahlungenNachModus) {
    zahlungstest::Datenbank db;
    struct Fall {
        const char* name;
        const char* modus;
        // Columns set on top of the standard booking that buchung_anlegen creates.
        Spalten spalten;
        double anzahlung, rest;
    };
    // The price is 4 * 100 + 50 + 28 = 478. In mode "nebenkosten" the deposit is not deducted, so
    // the rest stays 478. In mode "anzahlung" it is 478 - 200 = 278, and 328 once 50 of
    // electricity is added. A deposit of 600 leaves 0, not -122. A paid deposit makes the first
    // figure 0, while a paid rest changes neither.
    const std::vector<Fall> faelle = {
        {"Nebenkosten: Miete ist der ganze Preis", "nebenkosten", {{"anzahlung", 200.0}}, 200, 478},
        {"Modus leer zählt als Nebenkosten", "", {{"anzahlung", 200.0}}, 200, 478},
        {"Nebenkosten, Anzahlung bezahlt",
         "nebenkosten",
         {{"anzahlung", 200.0}, {"anzahlung_bezahlt", "2024-03-01"}},
         0,
         478},
        {"Nebenkosten ohne Strom im Rest",
         "nebenkosten",
         {{"anzahlung", 200.0}, STROM_START, STROM_ENDE, STROM_PREIS},
         200,
         478},
        {"Anzahlung abgezogen", "anzahlung", {{"anzahlung", 200.0}}, 200, 278},
        {"Anzahlung NULL", "anzahlung", {{"anzahlung", nullptr}}, 0, 478},
        {"Rest bezahlt ändert nichts",
         "anzahlung",
         {{"anzahlung", 200.0}, {"rest_bezahlt", "2024-05-01"}},
         200,
         278},
        {"Anzahlung über dem Preis", "anzahlung", {{"anzahlung", 600.0}}, 600, 0},
        {"Strom kommt mit dem Ablesen dazu",
         "anzahlung",
         {{"anzahlung", 200.0}, STROM_START, STROM_ENDE, STROM_PREIS},
         200,
         328},
        {"Strom ohne Endstand",
         "anzahlung",
         {{"anzahlung", 200.0}, STROM_START, STROM_PREIS},
         200,
         278},
    };
    for (const Fall& f : faelle) {
        // Emptied first, so that the setting and the booking below belong to this case alone.
        db.leeren();
        zahlungstest::einstellen("anzahlung_modus", f.modus);
        const long long bid = zahlungstest::buchung_anlegen(f.spalten);
        // An instalment of 99 that must not show: the expected rest stays at 278, for instance,
        // not 179. These amounts ignore recorded part payments.
        kern::ex(
            "INSERT INTO teilzahlungen(booking_id, art, datum, betrag) "
            "VALUES(?,'rest','2024-04-01',99)",
            {bid});
        const sql::Row b = zahlungstest::buchung(bid);
        const sql::Row h = *kern::q1("SELECT * FROM houses WHERE id=1");
        const kern::Einstellungen s = kern::get_settings();
        const auto [anz, rest] = offene_zahlungen(b, h, s);
        EXPECT_EQ(anz, f.anzahlung) << f.name;
        EXPECT_EQ(rest, f.rest) << f.name;
        // -0.0 compares equal to 0, so the check above would let it through, although it would
        // print with a minus sign.
        EXPECT_FALSE(std::signbit(rest)) << f.name;
        // The overload that takes prices loaded beforehand must agree to the last bit, since the
        // pairs are compared exactly.
        const auto vorrat = preise::preisvorrat_laden();
        EXPECT_EQ(offene_zahlungen(b, h, s, vorrat), std::make_pair(anz, rest)) << f.name;
        // The owed amounts load house and settings themselves and keep a paid deposit.
        const SollBetraege soll = soll_betraege(b);
        EXPECT_EQ(soll.rest, f.rest) << f.name;
        EXPECT_EQ(soll["anzahlung"], b["anzahlung"].as_double()) << f.name;
    }
}

TEST(Betraege, SollAnzahlungAufDenCentGerundet) {
    zahlungstest::Datenbank db;
    zahlungstest::einstellen("anzahlung_modus", "anzahlung");
    const sql::Row b =
        zahlungstest::buchung(zahlungstest::buchung_anlegen({{"anzahlung", 200.456}}));
    // An empty house and empty settings count as not given. The result still has the house's price
    // and the stored mode: an empty mode taken at its word would give a rest of 478.
    const kern::Einstellungen leer;
    const sql::Row kein_haus;
    const SollBetraege soll = soll_betraege(b, &kein_haus, &leer);
    // 200.456 becomes 200.46, and 478 - 200.46 = 277.54, so the two amounts add up to the price
    // again.
    EXPECT_EQ(soll.anzahlung, 200.46);
    EXPECT_EQ(soll.rest, 277.54);
}

TEST(Teilzahlungen, ZusammenfassungUndSummen) {
    zahlungstest::Datenbank db;
    const long long bid = zahlungstest::buchung_anlegen();
    const long long andere = zahlungstest::buchung_anlegen();
    const long long leer = zahlungstest::buchung_anlegen();
    // Returns the id of the new row, by which the order is checked below.
    const auto zahlung = [](long long b, const char* art, const char* datum, double betrag) {
        return kern::ex("INSERT INTO teilzahlungen(booking_id, art, datum, betrag) VALUES(?,?,?,?)",
                        {b, art, datum, betrag});
    };
    // Entered out of date order on purpose, with two payments on 2024-03-01. The list must come
    // sorted by date and, within a day, by id.
    const long long spaet = zahlung(bid, "rest", "2024-03-01", 700.10);
    const long long frueh = zahlung(bid, "rest", "2024-02-15", 300.20);
    const long long gleich = zahlung(bid, "rest", "2024-03-01", 0.004);
    const long long mitte = zahlung(bid, "rest", "2024-02-20", 0.004);
    zahlung(bid, "anzahlung", "2024-01-10", 100);
    zahlung(bid, "kaution", "2024-01-11", 5);
    // Belongs to another booking and must not turn up in the summary of the first.
    zahlung(andere, "rest", "2024-01-01", 1);

    const Teilzahlungen t = teilzahlungen_von(bid);
    const Teilposten& rest = t.at("rest");
    ASSERT_EQ(rest.liste.size(), 4u);
    EXPECT_EQ(rest.liste[0]["id"].as_int(), frueh);
    EXPECT_EQ(rest.liste[1]["id"].as_int(), mitte);
    EXPECT_EQ(rest.liste[2]["id"].as_int(), spaet);
    EXPECT_EQ(rest.liste[3]["id"].as_int(), gleich);
    // In steps: 300.20, then 300.204 rounded to 300.20, then 1000.30, then 1000.304 rounded to
    // 1000.30.
    EXPECT_EQ(rest.summe, 1000.3);  // rounded after each addition: the 0.004s vanish
    EXPECT_EQ(rest.letzte, "2024-03-01");
    EXPECT_DOUBLE_EQ(t.at("anzahlung").summe, 100);
    // A further kind such as "kaution" gets an entry once it has a payment.
    EXPECT_EQ(t.at("kaution").liste.size(), 1u);

    // Deposit and rest have entries even without payments, so at() is valid for both.
    const Teilzahlungen nichts = teilzahlungen_von(leer);
    ASSERT_EQ(nichts.size(), 2u);
    for (const char* art : {"anzahlung", "rest"}) {
        EXPECT_TRUE(nichts.at(art).liste.empty());
        EXPECT_EQ(nichts.at(art).summe, 0.0);
        EXPECT_FALSE(nichts.at(art).letzte);
    }
    // Fixes the order of the keys, a sum written as 0.0 and null for a missing last date.
    EXPECT_EQ(to_json(nichts).dump(), R"({"anzahlung":{"liste":[],"summe":0.0,"letzte":null},)"
                                      R"("rest":{"liste":[],"summe":0.0,"letzte":null}})");

    const AlleTeilzahlungen alle = alle_teilzahlungen();
    // Unlike the summary of a single booking, this map has no entry for a booking without
    // payments, so at() would throw for it.
    EXPECT_EQ(alle.count(leer), 0u);
    // The unrounded sum is 1000.308, a cent more than the step-by-step 1000.30 above.
    EXPECT_EQ(alle.at(bid).at("rest").first, 1000.31);  // one rounding of the whole sum
    EXPECT_EQ(alle.at(bid).at("rest").second, "2024-03-01");
    EXPECT_EQ(alle.at(bid).size(), 3u);
    EXPECT_EQ(alle.at(andere).at("rest"), std::make_pair(1.0, std::string("2024-01-01")));
}
