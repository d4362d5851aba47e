// Prices are worked out once per booking and state of the database; every change that moves
// a price must show on the next payments list and cash-book view.
#include <gtest/gtest.h>

#include <functional>

#include "cashbook/kassenbuch.hpp"
#include "core/datenbank.hpp"
#include "core/kern.hpp"
#include "language/texte.hpp"
#include "payments/betraege.hpp"
#include "payments/zahlungsliste.hpp"
#include "tests/payments/hilfe.hpp"

using namespace zahlungen;

namespace {

// Lies after the payment on 06-10 and before the arrival on 06-20 used below.
const text::Date HEUTE{2025, 6, 15};

// The rest of booking `bid` as the list, the cash book and a fresh calculation give it.
struct Rest {
    // The start values differ on purpose: a booking missing from the list or the cash book leaves
    // -1 there, which does not match the fresh amount.
    double liste = -1, kasse = -1, frisch = -2;
};

// Gathers the same amount in three ways; the fresh one serves as the reference for the other two.
Rest rest_von(long long bid) {
    Rest r;
    for (const auto& z : zahlungsliste(HEUTE, true))
        if (z.b["id"].as_int() == bid && z.rest) r.liste = z.rest->betrag;
    for (const auto& e : kassenbuch::eintraege("2025-06-01", "2025-06-30", std::nullopt).ein)
        if (e.bid == bid) r.kasse = e.betrag;  // the paid rest, the only paid item
    // Booking, house and settings are read again on each call, so the reference includes the
    // change just made.
    const sql::Row b = zahlungstest::buchung(bid);
    const sql::Row h = *kern::q1("SELECT * FROM houses WHERE id=?", {b["house_id"]});
    r.frisch = offene_zahlungen(b, h, kern::get_settings()).second;
    return r;
}

}  // namespace

// For each kind of change, the rest is read, the change made and the rest read again.
TEST(GemerktePreise, JedeAenderungZeigtSich) {
    zahlungstest::Datenbank db;
    kassenbuch::speicher_anlegen();
    struct Fall {
        const char* was;
        std::function<void(long long bid)> aendern;
    };
    const std::vector<Fall> faelle = {
        {"Spalte der Buchung",
         [](long long bid) { kern::ex("UPDATE bookings SET preis_nacht=120 WHERE id=?", {bid}); }},
        {"neue Position",
         [](long long bid) {
             // Touches only positionen; the booking's own row stays as it was.
             kern::ex(
                 "INSERT INTO positionen(booking_id, typ, text, menge, preis, sort) "
                 "VALUES(?, 'zuschlag', 'Boot', 1, 35, 0)",
                 {bid});
         }},
        {"Saison des Hauses",
         [](long long bid) {
             kern::ex("UPDATE bookings SET preismodell=1 WHERE id=?", {bid});
             // The season covers all nights of the stay, 06-20 to 06-24.
             kern::ex(
                 "INSERT INTO saisonpreise(house_id,name,von,bis,preis) "
                 "VALUES(1,'Sommer','06-01','06-30',140)");
         }},
        {"Einstellung",
         [](long long) { zahlungstest::einstellen("anzahlung_modus", "anzahlung"); }},
        {"andere Verbindung",
         [](long long bid) {
             // This write bypasses kern::ex, so the change has to be noticed without the program's
             // own write path. Without the commit, other connections would not see it.
             auto con = sql::Connection::open(kern::DB);
             con.execute("UPDATE bookings SET endreinigung=80 WHERE id=?", {bid});
             con.commit();
         }},
        // an empty surcharge text becomes the edited one: a person surcharge is taxed
        {"eigener Text",
         [](long long) {
             i18n::overrides_setzen({{"de", {{"zuschlag", "Zuschlag je Person"}}}});
         }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        db.leeren();
        // Undone separately, since emptying the tables does not cover the text overrides.
        i18n::overrides_setzen({});
        // Needed for the "eigener Text" case, where the new text moves the rest only through the
        // tax.
        zahlungstest::einstellen("steuer_prozent", "5");
        // The payment date lies in June, the range rest_von asks the cash book for.
        const long long bid = zahlungstest::buchung_anlegen({{"anzahlung", 100.0},
                                                             {"rest_bezahlt", "2025-06-10"},
                                                             {"anreise", "2025-06-20"},
                                                             {"abreise", "2025-06-24"}});
        // The empty text is what lets the override in "eigener Text" take effect.
        kern::ex(
            "INSERT INTO positionen(booking_id, typ, text, menge, preis, sort) "
            "VALUES(?, 'zuschlag', '', 1, 20, 1)",
            {bid});
        // Also makes the list and the cash book work out their prices before the change, so an
        // outdated amount would show up afterwards.
        const Rest vorher = rest_von(bid);
        EXPECT_EQ(vorher.liste, vorher.frisch);
        EXPECT_EQ(vorher.kasse, vorher.frisch);
        f.aendern(bid);
        const Rest nachher = rest_von(bid);
        // Makes sure the change really moves the rest; otherwise the two comparisons below would
        // pass even with outdated prices.
        EXPECT_NE(nachher.frisch, vorher.frisch);
        EXPECT_EQ(nachher.liste, nachher.frisch);
        EXPECT_EQ(nachher.kasse, nachher.frisch);
    }
    // Keeps the last case's override from reaching later tests in the same process.
    i18n::overrides_setzen({});
}
