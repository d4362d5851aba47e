// Texts that the pages build in code (labels, group titles, suggestions, booking-derived
// cash-book lines, price lines) in each interface language, on the sample data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/datenbank.hpp"
#include "core/kern.hpp"
#include "launcher/zusammenbau.hpp"
#include "setup/beispieldaten.hpp"
#include "tests/hilfe/uhr.hpp"
#include "tests/hilfe/webserver.hpp"
#include "tests/hilfe/zeilen.hpp"

namespace {

// Registered during static initialisation, so the environment exists before any test runs. The day
// given here has to agree with the '2026-06-15' in the fixture's query for the current stay.
testhilfe::WebUmgebungAm* umgebung = testhilfe::anmelden<testhilfe::WebUmgebungAm>(
    "ui-programmtexte", starter::registrierungen(), 2026, 6, 15);

// Fetches a page in one interface language. The language is a stored setting and not part of the
// request, so it must be written before the page is fetched, and it stays in force for whatever is
// fetched next. A wrong status is reported but does not stop the test; the body is returned all
// the same.
std::string seite(const std::string& l, const std::string& pfad) {
    kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('ui_sprache',?)", {l});
    testhilfe::Browser b(umgebung->port());
    const auto r = b.get(pfad);
    EXPECT_EQ(r.status, 200) << l << " " << pfad;
    return r.body;
}

// One page and the text expected on it in each language. Many texts carry a piece of the markup
// around them, such as "<td>" or "<h2>", so that the same word elsewhere on the page does not
// count as a match.
struct Fall {
    std::string pfad;
    std::string de, en, nl;  // what the page shows; the German text must be gone in en and nl
};

class Programmtexte : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(beispieldaten::anlegen(kern::A));
        // a part payment of the first stay, so the cash book lists one
        const auto b = kern::q1("SELECT id, anreise FROM bookings ORDER BY id LIMIT 1");
        // Dated on the arrival day, so the payment falls into the month that the /kasse case asks
        // for, which is cut from the same booking's anreise.
        kern::ex(
            "INSERT INTO teilzahlungen(booking_id, art, datum, betrag) VALUES(?, 'rest', ?, 50)",
            {(*b)["id"], (*b)["anreise"]});
        // a stay over today's stay and a portal block over it, for the start page's conflicts
        const auto h = kern::q1(
            "SELECT house_id, guest_id, anreise, abreise FROM bookings WHERE anreise<='2026-06-15' "
            "AND abreise>'2026-06-15' AND status!='storniert'");
        // The query treats the departure day as free: a stay counts only if anreise <= 2026-06-15
        // < abreise. Without such a stay there would be nothing to overlap.
        ASSERT_TRUE(h);
        // Same house and same dates as the stay found above, so the two bookings are bound to
        // overlap.
        testhilfe::buchung_mit((*h)["house_id"].as_int(), (*h)["guest_id"].as_int(),
                               (*h)["anreise"].str(), (*h)["abreise"].str(),
                               {{"preis_nacht", 90}, {"anzahlung", 0}});
        kern::ex(
            "INSERT INTO blocks(house_id, uid, anreise, abreise, titel) VALUES(?, 'sperre@portal', "
            "?, ?, 'Reserved')",
            {(*h)["house_id"], (*h)["anreise"], (*h)["abreise"]});
    }
    // The setting is stored in the database, so it would otherwise stay Dutch, the last language
    // fetched.
    static void TearDownTestSuite() {
        kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('ui_sprache','de')");
    }
};

TEST_F(Programmtexte, InJederOberflaechensprache) {
    // Picks the first booking by id, the same one that received the part payment in the suite's
    // setup; the /kasse case relies on this.
    const auto b = kern::q1(
        "SELECT b.id, b.anreise, b.guest_id, g.name FROM bookings b JOIN guests g ON "
        "g.id=b.guest_id ORDER BY b.id LIMIT 1");
    const std::string bid = (*b)["id"].str();
    // The first seven characters of the date are year and month: "2026-06-15" gives "2026-06".
    const std::string monat = (*b)["anreise"].str().substr(0, 7);
    const std::string gast = (*b)["name"].str();
    const auto d = kern::q1("SELECT id, nummer FROM documents WHERE art='angebot' ORDER BY id");
    const std::string nummer = (*d)["nummer"].str();
    const std::vector<Fall> faelle = {
        {"/einstellungen/vorlagen", "<strong>Titel Buchungsbestätigung (früher Rechnung)</strong>",
         "<strong>Title booking confirmation (formerly invoice)</strong>",
         "<strong>Titel boekingsbevestiging (vroeger factuur)</strong>"},
        {"/einstellungen/vorlagen", "💬 Nachrichten an Gäste", "💬 Messages to guests",
         "💬 Berichten aan gasten"},
        {"/zahlungen", "<h2>Vollständig bezahlt", "<h2>Paid in full", "<h2>Volledig betaald"},
        {"/kasse?monat=" + monat, "<td>" + gast + " · Teilzahlung <",
         "<td>" + gast + " · part payment <", "<td>" + gast + " · deelbetaling <"},
        {"/gast/" + (*b)["guest_id"].str() + "?next=" + bid, "← zur Buchung #" + bid + "<",
         "← to booking #" + bid + "<", "← naar boeking #" + bid + "<"},
        {"/gast/neu?next=buchung", "← zur neuen Buchung<", "← to the new booking<",
         "← naar de nieuwe boeking<"},
        {"/buchung/neu", "data-text=\"Flughafentransfer\"", "data-text=\"Airport transfer\"",
         "data-text=\"Luchthavenvervoer\""},
        {"/buchung/" + bid, "<td>Übernachtung ", "<td>Stay at ", "<td>Verblijf "},
        {"/dokument/" + (*d)["id"].str() + "/mail", "<h1>Angebot " + nummer, "<h1>Offer " + nummer,
         "<h1>Offerte " + nummer},
        {"/", ") überschneidet Buchung #", ") overlaps booking #", ") overlapt boeking #"},
        {"/", "-Sperrzeit (", "blocked period (", "een blokkade van "},
        {"/suche?q=" + nummer, "<td>Angebot</td>", "<td>Offer</td>", "<td>Offerte</td>"},
    };
    for (const Fall& f : faelle) {
        // The German page is checked first. If its text were misspelt in the table above, the
        // later check that it is absent would pass without proving anything.
        const std::string de = seite("de", f.pfad);
        EXPECT_NE(de.find(f.de), std::string::npos) << f.pfad << ": " << f.de;
        for (const auto& [l, text] : {std::pair{"en", f.en}, std::pair{"nl", f.nl}}) {
            const std::string s = seite(l, f.pfad);
            EXPECT_NE(s.find(text), std::string::npos) << l << " " << f.pfad << ": " << text;
            // A page can show the translation and still carry the German text in another place, so
            // its absence is checked separately.
            EXPECT_EQ(s.find(f.de), std::string::npos) << l << " " << f.pfad << ": " << f.de;
        }
    }
}

}  // namespace
