// Raising one deposit by hand and recalculating all deposits, through HTTP. Today is
// 15.06.2025; the test house averages 6.00 € per person-night.
#include <cmath>
#include <string>

#include "tests/pricing/aufenthalte.hpp"
#include "tests/pricing/seiten/server.hpp"

using aufenthalte::Stay;
using seiten::Browser;

namespace {

// No-break space before the euro sign; the messages are compared byte for byte.
const std::string E = "\u00a0€";

using aufenthalte::haus_mit_schnitt;

// The flashes, shown on the next page that renders them.
std::string gezeigt(Browser& br) {
    return seiten::meldungen(br.get("/nebenkosten").body);
}

// One line per part payment in order of id. A missing note leaves the blank before the line end,
// which the expected texts contain.
std::string teilzahlungen(long long bid) {
    std::string s;
    for (const auto& t :
         kern::q("SELECT * FROM teilzahlungen WHERE booking_id=? ORDER BY id", {bid}))
        s += t["art"].str() + " " + t["datum"].str() + " " + t["betrag"].str() + " " +
             t["notiz"].str() + "\n";
    return s;
}

}  // namespace

TEST(KautionRouten, ErhoehenVonHand) {
    const std::string offen_hinweis =
        " offen. Unter „Zahlungen“ können Sie eine Zahlungserinnerung schicken.\n";
    // The deposit needed is the same throughout: 6 persons × 14 nights × 6 × 1.2 = 604.8, expected
    // as 650. What differs is how much is already paid, and so the amount still open: 650 - 400 =
    // 250, or 650 - 150 = 500 where a part payment is on record.
    const struct {
        const char* name;
        sql::Value anzahlung;
        const char* bezahlt;
        double teilzahlung;  // an earlier part payment on the deposit, 0 for none
        std::string meldung;
        // A deposit marked as paid without a part payment turns into one, dated with its payment
        // day. If a part payment exists, no further row is added and its amount counts, not the
        // old deposit.
        std::string teilzahlungen_danach;
    } faelle[] = {
        {"bezahlte Kaution", 400.0, "2025-05-01", 0,
         "ok: Kaution auf 650,00" + E + " erhöht – 400,00" + E + " sind bereits bezahlt, 250,00" +
             E + offen_hinweis,
         "anzahlung 2025-05-01 400 ursprüngliche Kaution\n"},
        {"nichts bezahlt", 400.0, "", 0,
         "ok: Kaution auf 650,00" + E + " erhöht – 650,00" + E + offen_hinweis, ""},
        {"Teilzahlung auf die Kaution", nullptr, "", 100,
         "ok: Kaution auf 650,00" + E + " erhöht – 100,00" + E + " sind bereits bezahlt, 550,00" +
             E + offen_hinweis,
         "anzahlung 2025-05-02 100 \n"},
        {"bezahlt mit Teilzahlung", 400.0, "2025-05-03", 150,
         "ok: Kaution auf 650,00" + E + " erhöht – 150,00" + E + " sind bereits bezahlt, 500,00" +
             E + offen_hinweis,
         "anzahlung 2025-05-02 150 \n"},
        {"reicht schon", 650.004, "2025-05-01", 0, "ok: Die Kaution ist bereits ausreichend.\n",
         ""},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        seiten::leeren();
        const long long bid =
            aufenthalte::anlegen({haus_mit_schnitt(), "2025-07-01", "2025-07-15", 4, 2});
        // The manual flag and the old note are set so that the checks below can see the first
        // cleared and the second kept and added to.
        kern::ex(
            "UPDATE bookings SET anzahlung=?, anzahlung_bezahlt=?, kaution_manuell=1, "
            "notizen='alt' "
            "WHERE id=?",
            {f.anzahlung, f.bezahlt, bid});
        if (f.teilzahlung > 0)
            kern::ex(
                "INSERT INTO teilzahlungen(booking_id, art, datum, betrag) VALUES(?, 'anzahlung', "
                "'2025-05-02', ?)",
                {bid, f.teilzahlung});
        Browser br;
        const auto r = br.post("/buchung/" + std::to_string(bid) + "/kaution-erhoehen");
        ASSERT_EQ(r.status, 302);
        EXPECT_EQ(gezeigt(br), f.meldung);
        EXPECT_EQ(teilzahlungen(bid), f.teilzahlungen_danach);
        const sql::Row b = aufenthalte::buchung(bid);
        // 650.004 covers the 650 needed, so note and part payments stay as they were, and the
        // redirect goes to the booking without the jump to the payments.
        if (f.meldung.find("ausreichend") != std::string::npos) {
            EXPECT_EQ(Browser::ort(r), "/buchung/" + std::to_string(bid));
            EXPECT_EQ(b["notizen"].str(), "alt");
            continue;
        }
        EXPECT_EQ(Browser::ort(r), "/buchung/" + std::to_string(bid) + "#zahlungen");
        EXPECT_EQ(b["anzahlung"].as_double(), 650.0);
        // The paid date is cleared, as the higher deposit counts as open again.
        EXPECT_EQ(b["anzahlung_bezahlt"].str(), "");
        EXPECT_EQ(b["kaution_manuell"].as_int(), 0);
        const double alt = f.anzahlung.as_double();
        // The note compares old and new deposit and ignores payments: with nothing paid the
        // message says 650,00 open, the note still 250,00. A NULL deposit counts as 0,00.
        const std::string a = alt == 400 ? "400,00" : "0,00", d = alt == 400 ? "250,00" : "650,00";
        EXPECT_EQ(b["notizen"].str(), "alt\n15.06.2025: Kaution von " + a + E + " auf 650,00" + E +
                                          " erhöht (Ø Nebenkosten × Dauer) – " + d + E +
                                          " nachzufordern.");
    }

    // A second raise records no further part payment for the former deposit.
    seiten::leeren();
    const long long h = haus_mit_schnitt();
    const long long bid = aufenthalte::anlegen({h, "2025-07-01", "2025-07-15", 4, 2});
    kern::ex("UPDATE bookings SET anzahlung=400, anzahlung_bezahlt='2025-05-01' WHERE id=?", {bid});
    Browser br;
    br.post("/buchung/" + std::to_string(bid) + "/kaution-erhoehen");
    // Four more adults make a second raise necessary: 1008, expected as 1050. The new paid date
    // would call for another part payment, but the 400 stored by the first raise must stay the
    // single one.
    kern::ex("UPDATE bookings SET erwachsene=8, anzahlung_bezahlt='2025-06-01' WHERE id=?", {bid});
    br.post("/buchung/" + std::to_string(bid) + "/kaution-erhoehen");  // 10 persons × 14 × 6 × 1.2
    EXPECT_EQ(teilzahlungen(bid), "anzahlung 2025-05-01 400 ursprüngliche Kaution\n");
    EXPECT_EQ(aufenthalte::buchung(bid)["anzahlung"].as_double(), 1050.0);

    EXPECT_EQ(br.post("/buchung/99999/kaution-erhoehen").status, 404);
}

TEST(KautionRouten, AlleNeuBerechnen) {
    seiten::leeren();
    const long long h = haus_mit_schnitt();
    Browser br;
    // Posts the recalculation, checks the redirect and returns the message. The calls change
    // stored deposits, so the steps below build on one another.
    const auto nachricht = [&] {
        const auto r = br.post("/einstellungen/kautionen");
        EXPECT_EQ(r.status, 302);
        EXPECT_EQ(Browser::ort(r), "/einstellungen#kaution");
        return gezeigt(br);
    };
    EXPECT_EQ(nachricht(), "ok: Alle offenen Kautionen sind bereits aktuell.\n");

    // 13 stays, entered against their order of arrival.
    for (int i = 13; i >= 1; --i) {
        // Day and name are padded to two digits, so that they sort as text. Going from 13 down to
        // 1 makes the ids run against the arrivals, which shows that the message lists by arrival.
        Stay s{h, "2025-07-" + std::string(i < 10 ? "0" : "") + std::to_string(i), "2025-07-20"};
        s.gast = "Gast " + std::string(i < 10 ? "0" : "") + std::to_string(i);
        aufenthalte::anlegen(s);
    }
    const std::string viele = nachricht();
    // The count covers all 13 changes, but the names stop after twelve with an ellipsis; the
    // latest arrival, Gast 13, is the one left out.
    EXPECT_EQ(viele.rfind("ok: Kaution bei 13 Buchungen angepasst: #", 0), 0u) << viele;
    EXPECT_NE(viele.find(" Gast 01 0,00" + E + " → 400,00" + E + "; #"), std::string::npos);
    EXPECT_NE(viele.find(" Gast 12 0,00" + E + " → 400,00" + E + " …\n"), std::string::npos);
    EXPECT_EQ(viele.find("Gast 13"), std::string::npos);

    // The 13 stays are up to date by now, so the new one alone is reported.
    const long long eine = aufenthalte::anlegen({h, "2025-08-01", "2025-08-15", 4, 2});
    EXPECT_EQ(nachricht(), "ok: Kaution bei 1 Buchung angepasst: #" + std::to_string(eine) +
                               " Gast 0,00" + E + " → 650,00" + E + "\n");

    // Deposit mode: nothing is adjusted.
    kern::einstellung_setzen("anzahlung_modus", "kaution");
    // The same kind of stay got 650,00 above, so the unchanged message shows that the mode stops
    // it.
    aufenthalte::anlegen({h, "2025-09-01", "2025-09-15", 4, 2});
    EXPECT_EQ(nachricht(), "ok: Alle offenen Kautionen sind bereits aktuell.\n");
    // Put back, as the other tests here expect deposits to be worked out from utility costs.
    kern::einstellung_setzen("anzahlung_modus", "nebenkosten");
}

// Readings that are no finite number never reach a deposit: "1e999" is refused on the meter
// page, and absurd readings stored earlier leave only the minimum.
TEST(KautionRouten, NurEndlicheBetraege) {
    seiten::leeren();
    const long long h = haus_mit_schnitt();
    const long long offen = aufenthalte::anlegen({h, "2025-07-01", "2025-07-08"});
    const long long gemessen = aufenthalte::anlegen({h, "2025-05-10", "2025-05-12"});
    const std::string n = std::to_string(gemessen);
    Browser br;
    // Three ways out of the range of a double: an exponent, two finite readings whose difference
    // overflows, and 400 digits without an exponent.
    for (const httplib::Params& felder :
         {httplib::Params{{"strom_start_" + n, "0"}, {"strom_ende_" + n, "1e999"}},
          httplib::Params{{"strom_start_" + n, "-1e308"}, {"strom_ende_" + n, "1e308"}},
          httplib::Params{{"wasser_ende_" + n, std::string(400, '9')}}}) {
        br.post("/nebenkosten/speichern", felder);
        EXPECT_EQ(gezeigt(br), "err: #" + n + " Gast: ungültige Zahl\n");
    }
    const auto b = aufenthalte::buchung(gemessen);
    EXPECT_TRUE(b["strom_ende"].is_null() && b["wasser_ende"].is_null());

    br.post("/einstellungen/kautionen");
    EXPECT_DOUBLE_EQ(aufenthalte::buchung(offen)["anzahlung"].as_double(), 400);

    // stored before the check existed: the cost of one stay overflows
    kern::ex(
        "UPDATE bookings SET strom_start=0, strom_ende=1e308, strom_preis=10, wasser_start=0,"
        " wasser_ende=0 WHERE id=?",
        {gemessen});
    // 1e308 × 10 is infinite, so this stay must not push the average, and with it the open
    // deposit, beyond the minimum of 400.
    br.post("/einstellungen/kautionen");
    for (const auto& r : kern::q("SELECT anzahlung FROM bookings"))
        EXPECT_TRUE(std::isfinite(r["anzahlung"].as_double()));
    EXPECT_DOUBLE_EQ(aufenthalte::buchung(offen)["anzahlung"].as_double(), 400);
}

// One booking that cannot be worked out fails the route, and no deposit changes.
TEST(KautionRouten, NeuberechnungGanzOderGarNicht) {
    seiten::leeren();
    const long long h = haus_mit_schnitt();
    const long long vorher = aufenthalte::anlegen({h, "2025-07-01", "2025-07-08"});
    // The departure is no date. The stay sits between two good ones by id and by arrival, so a run
    // that stored its results one by one would leave one of them changed.
    const long long kaputt = aufenthalte::anlegen({h, "2025-07-02", "bald"});
    const long long nachher = aufenthalte::anlegen({h, "2025-07-03", "2025-07-10"});
    Browser br;
    EXPECT_EQ(br.post("/einstellungen/kautionen").status, 500);
    for (const long long id : {vorher, kaputt, nachher}) {
        const auto b = aufenthalte::buchung(id);
        EXPECT_EQ(b["anzahlung"].as_double(), 0) << id;
        EXPECT_EQ(b["notizen"].str(), "") << id;
    }
    // With the broken stay gone the same call succeeds, so the failed run left nothing behind that
    // blocks the next.
    kern::ex("DELETE FROM bookings WHERE id=?", {kaputt});
    EXPECT_EQ(br.post("/einstellungen/kautionen").status, 302);
    EXPECT_DOUBLE_EQ(aufenthalte::buchung(vorher)["anzahlung"].as_double(), 400);
}
