// The reminder count on every page and the utilities-settled route.
#include <gtest/gtest.h>

#include "core/datenbank.hpp"
#include "tests/hilfe/uhr.hpp"
#include "tests/payments/hilfe.hpp"
#include "tests/payments/seiten/server.hpp"

namespace {

using zahlungsseiten::Browser;

// The number in the "Zahlungen" link, "" when none is shown.
std::string anzahl(Browser& b) {
    // Cuts out the text between the marker, which ends in ">", and the next "<". A link without
    // the marker gives "" and not "0".
    const std::string seite = b.get("/zahlungen").body;
    const std::string a = "title=\"fällige Erinnerungen\">";
    const size_t p = seite.find(a);
    return p == std::string::npos ? ""
                                  : seite.substr(p + a.size(), seite.find('<', p) - p - a.size());
}

// Reads the stored column past the routes, with NULL turned into "". The booking must exist, since
// the row is dereferenced at once.
std::string nk(long long bid) {
    return (*kern::q1("SELECT COALESCE(nk_erledigt,'') AS n FROM bookings WHERE id=?", {bid}))["n"]
        .str();
}

}  // namespace

// The second booking's rest is due on 19.06., four days after the 15th and so not counted; on the
// 16th it is three days off and counts. Setting the day back must lower the number again.
TEST(Erinnerungsanzahl, FolgtZahlungenAnderenVerbindungenUndDemTag) {
    zahlungsseiten::leeren();
    zahlungstest::buchung_anlegen({{"anreise", "2025-07-01"},
                                   {"abreise", "2025-07-05"},
                                   {"anzahlung", 0.0},
                                   {"rest_frist", "2025-06-15"}});
    zahlungstest::buchung_anlegen({{"anreise", "2025-07-10"},
                                   {"abreise", "2025-07-15"},
                                   {"anzahlung", 0.0},
                                   {"rest_frist", "2025-06-19"}});
    Browser b;
    EXPECT_EQ(anzahl(b), "1");
    // 450 is the whole rent, so booking 1 is settled and no number is left. Without `art` the
    // payment counts towards the rest.
    b.senden("/buchung/1/teilzahlung", {{"betrag", "450"}});
    EXPECT_EQ(anzahl(b), "");
    auto con = kern::db();
    // Clears the mark with SQL instead of a route, so the count has to notice a write that no
    // request made. The part payment of 450 stays stored; the empty mark alone makes the item due
    // again.
    con.execute("UPDATE bookings SET rest_bezahlt='' WHERE id=1");
    con.commit();
    EXPECT_EQ(anzahl(b), "1");
    testhilfe::heute_setzen(2025, 6, 16);
    EXPECT_EQ(anzahl(b), "2");
    testhilfe::heute_setzen(2025, 6, 15);
    EXPECT_EQ(anzahl(b), "1");
}

TEST(Erinnerungsanzahl, FehlerGibtNull) {
    zahlungsseiten::leeren();
    zahlungstest::buchung_anlegen(
        {{"anreise", "2025-07-01"}, {"abreise", "2025-07-05"}, {"rest_frist", "2025-06-15"}});
    // The due booking alone would give "1"; a birthday that is no date makes the count fail. The
    // page must still answer 200 and merely leave the number out.
    kern::ex("INSERT INTO guests(name, geburtstag) VALUES('X', 'kaputt')");
    Browser b;
    const auto r = b.get("/zahlungen");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(anzahl(b), "");
}

TEST(NkErledigt, SetzenZuruecksetzenUndFehlendeBuchung) {
    zahlungsseiten::leeren();
    const long long bid = zahlungstest::buchung_anlegen();
    struct Fall {
        std::string pfad;
        httplib::Params felder;
        std::string meldung, danach;
    };
    // The cases run in order on one booking, so the state carries over. An empty `zuruecksetzen`
    // counts as not sent. Booking 42 does not exist: its message is the usual one, and booking 1
    // keeps its date.
    const std::vector<Fall> faelle = {
        {"/buchung/1/nk-erledigt",
         {},
         "ok: Nebenkosten von Buchung #1 als erledigt markiert.\n",
         "2025-06-15"},
        {"/buchung/1/nk-erledigt",
         {{"zuruecksetzen", "ja"}},
         "ok: Nebenkosten von Buchung #1 wieder als offen markiert.\n",
         ""},
        {"/buchung/1/nk-erledigt",
         {{"zuruecksetzen", ""}},
         "ok: Nebenkosten von Buchung #1 als erledigt markiert.\n",
         "2025-06-15"},
        {"/buchung/42/nk-erledigt",
         {{"zuruecksetzen", "1"}},
         "ok: Nebenkosten von Buchung #42 wieder als offen markiert.\n",
         "2025-06-15"},
    };
    Browser b;
    for (const Fall& f : faelle) {
        EXPECT_EQ(b.senden(f.pfad, f.felder), f.meldung) << f.pfad;
        EXPECT_EQ(nk(bid), f.danach) << f.pfad;
    }
    EXPECT_EQ(Browser::ort(b.post("/buchung/1/nk-erledigt")), "/buchung/1");
}
