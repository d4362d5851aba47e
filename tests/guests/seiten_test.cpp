// The guest pages, the search page and the birthday greeting through HTTP, against the
// program's own web application on a loopback port.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "core/pfade.hpp"
#include "guests/einrichten.hpp"
#include "guests/seiten.hpp"
#include "language/filter.hpp"
#include "lib/platform/clock.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/server.hpp"
#include "payments/einrichten.hpp"
#include "payments/geburtstage.hpp"
#include "tests/hilfe/uhr.hpp"
#include "tests/hilfe/webserver.hpp"
#include "tests/hilfe/zeilen.hpp"

namespace fs = std::filesystem;

namespace {

// Set before main runs, so the environment is known to the test framework before the first test
// starts. The tests in this file share this one server and its data directory, which is why each
// begins with leeren. Both guests and payments are registered because the tests also post a
// birthday greeting that returns to /zahlungen.
testhilfe::WebUmgebung* umgebung = testhilfe::anmelden<testhilfe::WebUmgebung>(
    "gaeste-seiten",
    kern::Registrierungen{i18n::einrichten_filter, {gaeste::einrichten, zahlungen::einrichten}});

// A client bound to the port of the shared environment. The port is read when a Browser is
// created, so one may only be made inside a test and not as a global. The tests keep the same
// Browser for a POST and the page after it, where the message about the result is looked for.
struct Browser : testhilfe::Browser {
    Browser() : testhilfe::Browser(umgebung->port()) {}
    // Follows one redirect and gives the page it leads to.
    httplib::Response folgen(const httplib::Response& r) {
        // This check does not stop the helper: with another status it is reported as a failure and
        // the target is still requested.
        EXPECT_EQ(r.status, 302);
        return get(ort(r));
    }
};

// Other tests of this program point the database elsewhere; each test here starts on the
// environment's own file, emptied.
void leeren() {
    // Both paths must be set before the first statement below, since kern::ex works on the
    // database that kern::DB names at that moment.
    kern::DATEN_DIR = umgebung->daten;
    kern::DB = umgebung->daten / "buchungen.db";
    // Dependent rows go first: documents point to bookings, and bookings to guests and houses. In
    // this order no row refers to a deleted one at any point.
    for (const char* t : {"documents", "bookings", "guests", "houses"})
        kern::ex(std::string("DELETE FROM ") + t);
}

// Returns the id of the new guest. Without a phone number an empty text is stored, not NULL, as
// the form does for fields left blank.
int64_t gast_anlegen(const std::string& name, const std::string& telefon = "") {
    return kern::ex("INSERT INTO guests(name, telefon) VALUES(?,?)", {name, telefon});
}

// Bookings need a house, but the tests rarely care which. The first one found is used, and
// "Seeblick" is created only when the table is empty, so the bookings of one test share a house.
// The status defaults to a confirmed booking.
int64_t buchung_anlegen(int64_t gid, const std::string& an, const std::string& ab,
                        const std::string& status = "bestaetigt") {
    auto h = kern::q1("SELECT id FROM houses");
    const int64_t hid =
        h ? (*h)["id"].as_int() : kern::ex("INSERT INTO houses(name) VALUES('Seeblick')");
    return testhilfe::buchung_anlegen(hid, gid, an, ab, status);
}

int64_t anzahl_gaeste() {
    // COUNT gives a row even for an empty table, so the result can be used without checking it.
    return kern::q1("SELECT COUNT(*) AS n FROM guests")->operator[]("n").as_int();
}

// Compares bytes in the finished HTML, so the text looked for must be written exactly as the page
// prints it, including umlauts in UTF-8.
bool enthaelt(const std::string& s, const std::string& teil) {
    return s.find(teil) != std::string::npos;
}

// A complete guest form in which the fields not given are sent empty. Saving it over an existing
// guest therefore also clears their email, address and notes and sets the language to "de".
httplib::Params formular(std::string name, std::string geb = "", std::string telefon = "") {
    return {{"name", name},    {"email", ""},       {"telefon", telefon}, {"strasse", ""},
            {"plz", ""},       {"ort", ""},         {"land", ""},         {"notizen", ""},
            {"sprache", "de"}, {"geburtstag", geb}, {"anrede", ""},       {"briefanrede", ""}};
}

}  // namespace

// Follows a new guest from the form to the list and into the table. Text is trimmed, a language or
// form of address outside the known choices is replaced instead of refused, and the search word in
// the address survives the save.
TEST(GastSeiten, NeuerGastWirdGespeichert) {
    leeren();
    Browser b;
    // Only seven fields are sent, without email or postal address, and the guest must be saved all
    // the same. "fr" and "graf" are the values that are not offered.
    httplib::Params f{{"name", "  Jan de Vries "},
                      {"telefon", " +31 6 1234 5678 "},
                      {"land", ""},
                      {"sprache", "fr"},
                      {"geburtstag", "12.03."},
                      {"anrede", "graf"},
                      {"briefanrede", "  Lieber Jan, "}};
    const auto r = b.post("/gast/neu?q=vries", f);
    // Stops here if the form came back instead of a redirect, because the next lines need its
    // target.
    ASSERT_EQ(r.status, 302);
    EXPECT_EQ(Browser::ort(r), "/gaeste?q=vries");
    const auto seite = b.get(Browser::ort(r));
    EXPECT_TRUE(enthaelt(seite.body, "Gast gespeichert."));
    EXPECT_TRUE(enthaelt(seite.body, "Jan de Vries"));
    EXPECT_TRUE(enthaelt(seite.body, "12.03."));  // the birthday shown through the `geb` filter

    const auto g = kern::q1("SELECT * FROM guests");
    ASSERT_TRUE(g);
    EXPECT_EQ((*g)["name"].str(), "Jan de Vries");
    EXPECT_EQ((*g)["telefon"].str(), "+31 6 1234 5678");
    // An empty field is stored as empty text. Both parts are needed: str() alone might not show
    // the difference from NULL.
    EXPECT_TRUE((*g)["land"].is_text() && (*g)["land"].str().empty());
    EXPECT_EQ((*g)["sprache"].str(), "de");
    // A birthday without a year keeps the date format with the year 0000, so "12.03." becomes
    // "0000-03-12" and is shown as "12.03." again.
    EXPECT_EQ((*g)["geburtstag"].str(), "0000-03-12");
    EXPECT_EQ((*g)["anrede"].str(), "");
    EXPECT_EQ((*g)["briefanrede"].str(), "Lieber Jan,");
    // The stored number begins with +31 and contains blanks, the search has 0031 and none. They
    // meet because both come down to the digits 31612345678.
    EXPECT_TRUE(enthaelt(b.get("/gaeste?q=0031612345678").body, "Jan de Vries"));
    EXPECT_FALSE(enthaelt(b.get("/gaeste?q=Meier").body, "Jan de Vries"));
}

// A refused form is answered with status 200 and the form itself, so that nothing typed is lost. A
// redirect would start again with an empty form.
TEST(GastSeiten, FalscheEingabenWerdenAbgewiesen) {
    leeren();
    struct Fall {
        std::string name, geb, meldung;
    };
    // A name of blanks counts as missing. 31.02. has the right shape but is no day of the
    // calendar, and "12 03 1975" is a real day without the dots. The last case has both faults and
    // must report the name only, which shows that the name is checked first.
    const std::vector<Fall> faelle{
        {"   ", "12.03.1975", "Bitte einen Namen eingeben."},
        {"Anna", "31.02.1990", "Geburtstag bitte als TT.MM.JJJJ oder TT.MM. eingeben"},
        {"Anna", "12 03 1975", "Geburtstag bitte als TT.MM.JJJJ oder TT.MM. eingeben"},
        {"", "31.02.1990", "Bitte einen Namen eingeben."},
    };
    Browser b;
    for (const auto& f : faelle) {
        const auto r = b.post("/gast/neu?next=buchung", formular(f.name, f.geb, "0171 99"));
        EXPECT_EQ(r.status, 200) << f.name << f.geb;
        EXPECT_TRUE(enthaelt(r.body, f.meldung)) << f.name << f.geb;
        EXPECT_TRUE(enthaelt(r.body, "value=\"0171 99\"")) << "typed values come back";
        EXPECT_TRUE(enthaelt(r.body, "value=\"" + f.geb + "\""));
        EXPECT_TRUE(enthaelt(r.body, "zur neuen Buchung"));
        // True just for the case with both faults; the name of blanks comes with a valid birthday.
        if (f.name.empty()) {
            EXPECT_FALSE(enthaelt(r.body, "Geburtstag bitte"));
        }
    }
    // None of the refused forms may leave a row behind, not even one with empty fields.
    EXPECT_EQ(anzahl_gaeste(), 0);
}

// The parameter `next` says where the guest page was opened from. It decides both the link back
// and the target after saving, so each case checks the page and then the redirect.
TEST(GastSeiten, RuecksprungUndWeiterleitung) {
    leeren();
    const int64_t gid = gast_anlegen("Anna Schulz");
    const std::string pfad = "/gast/" + std::to_string(gid);
    struct Fall {
        std::string abfrage, link, text, nach_speichern;
    };
    // `next` is accepted as digits or the word buchung. The label repeats the digits as typed,
    // while the link uses their value: 0012 leads to /buchung/12. An address like
    // //fremd.example/x would lead a browser to another host, so it falls back to the guest list
    // and keeps q. Value counts and not length: twenty nines exceed a 64-bit number, but a long
    // run of zeros before 42 is still 42.
    const std::vector<Fall> faelle{
        {"?next=0012", "/buchung/12", "zur Buchung #0012", "/buchung/12"},
        {"?next=buchung", "/buchung/neu", "zur neuen Buchung",
         "/buchung/neu?guest_id=" + std::to_string(gid)},
        {"?next=//fremd.example/x&q=schulz", "/gaeste?q=schulz", "zur Gästeliste",
         "/gaeste?q=schulz"},
        {"?next=12a", "/gaeste", "zur Gästeliste", "/gaeste"},
        {"", "/gaeste", "zur Gästeliste", "/gaeste"},
        // no booking number fits so many digits
        {"?next=99999999999999999999", "/gaeste", "zur Gästeliste", "/gaeste"},
        {"?next=00000000000000000000042", "/buchung/42", "zur Buchung #00000000000000000000042",
         "/buchung/42"},
    };
    Browser b;
    // Each round saves the same guest under the same name, so the table still holds one guest
    // after the loop.
    for (const auto& f : faelle) {
        const auto seite = b.get(pfad + f.abfrage);
        EXPECT_EQ(seite.status, 200);
        EXPECT_TRUE(enthaelt(seite.body, "href=\"" + f.link + "\"")) << f.abfrage;
        EXPECT_TRUE(enthaelt(seite.body, f.text)) << f.abfrage;
        const auto r = b.post(pfad + f.abfrage, formular("Anna Schulz"));
        EXPECT_EQ(Browser::ort(r), f.nach_speichern) << f.abfrage;
    }
    // The new-guest form opened from the booking form hands the new guest to it.
    const auto r = b.post("/gast/neu?next=buchung", formular("Neu"));
    // The highest id belongs to the guest just posted, as the redirect must carry the number given
    // to that row.
    const int64_t neu = kern::q1("SELECT MAX(id) AS m FROM guests")->operator[]("m").as_int();
    EXPECT_EQ(Browser::ort(r), "/buchung/neu?guest_id=" + std::to_string(neu));
    // Guest number 0 is a new guest.
    b.post("/gast/0", formular("Null"));
    // Anna Schulz, Neu and Null. Had the post to number 0 been treated as a change of an existing
    // guest, there would be two.
    EXPECT_EQ(anzahl_gaeste(), 3);
    // An oversized `next` does not lose the typed guest.
    EXPECT_EQ(Browser::ort(b.post("/gast/neu?next=123456789012345678901234", formular("Riesig"))),
              "/gaeste");
    EXPECT_TRUE(kern::q1("SELECT id FROM guests WHERE name='Riesig'"));
}

// gruss_jahr holds the year for which the birthday greeting is done. It must survive a save that
// leaves the birthday as it was, and go back to 0 when the birthday changes, since the old mark
// says nothing about the new date.
TEST(GastSeiten, AenderungenEinesGespeichertenGastes) {
    leeren();
    // Written directly by SQL because the form would replace the unknown language "xx" before
    // storing it.
    const int64_t gid = kern::ex(
        "INSERT INTO guests(name, geburtstag, gruss_jahr, sprache) "
        "VALUES('Anna','1975-03-12',2025,'xx')");
    const std::string pfad = "/gast/" + std::to_string(gid);
    Browser b;
    // Reads the column anew at each call, so it shows what the last POST stored. A column name
    // cannot be bound as a parameter and is put into the statement as text. The lambda returns a
    // value, which stays valid after the temporary row is gone.
    auto feld = [&](const char* spalte) {
        return kern::q1(std::string("SELECT ") + spalte + " AS v FROM guests WHERE id=?", {gid})
            ->
            operator[]("v");
    };

    // Same birthday typed differently, language "de" over a stored unknown code: no change.
    auto f = formular("Anna", "12.3.75");
    // "12.3.75" is read as 12 March 1975, the date already stored. Comparing the typed text with
    // the stored one would wrongly report a change.
    auto seite = b.folgen(b.post(pfad, f));
    EXPECT_EQ(feld("gruss_jahr").as_int(), 2025);
    EXPECT_EQ(feld("sprache").str(), "de");
    EXPECT_FALSE(enthaelt(seite.body, "Sprache auf"));

    // New birthday and language: greeting year back to 0, language message before the save message.
    f = formular("Anna", "13.03.1975");
    // The entry is changed in place. Params is a multimap, so adding a second "sprache" would
    // leave the first one in the form beside it.
    for (auto& [k, v] : f)
        if (k == "sprache") v = "nl";
    seite = b.folgen(b.post(pfad, f));
    EXPECT_EQ(feld("gruss_jahr").as_int(), 0);
    EXPECT_EQ(feld("geburtstag").str(), "1975-03-13");
    EXPECT_EQ(feld("sprache").str(), "nl");
    // The two escapes are the regional letters N and L, which together are drawn as the Dutch
    // flag.
    const auto sprache = seite.body.find("Sprache auf \U0001F1F3\U0001F1F1 Nederlands umgestellt.");
    const auto gespeichert = seite.body.find("Gast gespeichert.");
    // Both messages must be found before their places are compared: npos is the largest value, so
    // a missing save message would make the order look right.
    ASSERT_NE(sprache, std::string::npos);
    ASSERT_NE(gespeichert, std::string::npos);
    EXPECT_LT(sprache, gespeichert);

    // Saving into a guest that no longer exists stores nothing.
    const int64_t vorher = anzahl_gaeste();
    // The number comes from the address and is not in the table. The save must be refused and not
    // turned into a new guest, unlike number 0.
    EXPECT_EQ(b.post("/gast/99999", formular("Geist")).status, 404);
    EXPECT_EQ(anzahl_gaeste(), vorher);
    // Showing one gives the empty form.
    const auto leer = b.get("/gast/99999");
    EXPECT_EQ(leer.status, 200);
    EXPECT_TRUE(enthaelt(leer.body, "Neuer Gast"));
}

// Deletion is refused while a booking refers to the guest, since the booking would lose its guest.
// The refusal leads back to the guest's page, a deletion to the list.
TEST(GastSeiten, LoeschenNurOhneBuchungen) {
    leeren();
    const int64_t mit = gast_anlegen("Mit Buchung");
    // A cancelled booking is used on purpose: it blocks the deletion as a confirmed one does.
    buchung_anlegen(mit, "2024-05-01", "2024-05-08", "storniert");
    const int64_t ohne = gast_anlegen("Ohne Buchung");
    Browser b;

    auto r = b.post("/gast/" + std::to_string(mit) + "/loeschen", {});
    EXPECT_EQ(Browser::ort(r), "/gast/" + std::to_string(mit));
    EXPECT_TRUE(enthaelt(b.get(Browser::ort(r)).body,
                         "Gast hat Buchungen und kann nicht gelöscht werden."));
    EXPECT_TRUE(kern::q1("SELECT 1 FROM guests WHERE id=?", {mit}));

    // Sending the same form twice, as with a double click, has to end in the same way both times.
    for (int mal = 0; mal < 2; ++mal) {  // the second time the guest is already gone
        r = b.post("/gast/" + std::to_string(ohne) + "/loeschen", {});
        EXPECT_EQ(Browser::ort(r), "/gaeste");
        EXPECT_TRUE(enthaelt(b.get("/gaeste").body, "Gast gelöscht."));
    }
    EXPECT_FALSE(kern::q1("SELECT 1 FROM guests WHERE id=?", {ohne}));
}

// One search box serves several kinds of input: words, telephone digits, a month, a day and a
// booking number. Two guests, two bookings and one document are laid out so that a wrong reading
// of the input changes the counts.
TEST(Suchseite, ListenZeitraumUndSprung) {
    leeren();
    const int64_t mueller = gast_anlegen("Müller", "+49 123 4567890");
    const int64_t smit = gast_anlegen("Boeking 77 door Jan Smit");
    // The note repeats the words of a later search. If "Mai 2024" were searched as words, the
    // guest would be found and a guest list would appear.
    kern::ex("UPDATE guests SET notizen='Mai 2024' WHERE id=?", {smit});
    const int64_t b1 = buchung_anlegen(mueller, "2024-05-28", "2024-06-02");
    const int64_t b2 = buchung_anlegen(smit, "2024-04-24", "2024-05-01");  // leaves on 1 May
    testhilfe::dokument_anlegen(b1, "rechnung", "R-2024-017", "2024-05-01");
    Browser b;

    struct Fall {
        std::string q;
        std::vector<std::string> enthalten, fehlen;
    };
    // A month or day lists only the bookings with a night in it. For May 2024 the stay from 28 May
    // counts, the one that ends on 1 May does not, so 1.5.2024 finds nothing while its arrival day
    // 24.4.2024 does. Umlauts match their plain letters, and 01234567890 finds +49 123 4567890
    // because the leading 0 stands in place of the country code. A quoted blank finds every row,
    // empty input shows no lists.
    const std::vector<Fall> faelle{
        {"muller", {"Gäste (1)", "Buchungen (1)", "Dokumente (1)", "R-2024-017"}, {}},
        {"01234567890", {"Gäste (1)", "Buchungen (1)"}, {}},
        {"jan smit", {"Gäste (1)", "Buchungen (1)", "Dokumente (0)"}, {}},
        {"Mai 2024",
         {"Buchungen (1)", "#" + std::to_string(b1), "01.05.2024", "31.05.2024"},
         {"Gäste (", "Dokumente ("}},
        {"1.5.2024", {"Buchungen (0)"}, {"Gäste ("}},
        {"24.4.2024", {"Buchungen (1)", "#" + std::to_string(b2)}, {}},
        {"1.5.2024 Müller", {"Gäste (0)", "Buchungen (0)"}, {}},  // words, not a day
        {std::to_string(b1), {"Buchungen (1)"}, {}},
        {"#999999", {"Buchungen (0)"}, {}},
        {"\" \"", {"Gäste (2)", "Buchungen (2)", "Dokumente (1)"}, {}},
        {"", {}, {"Gäste (", "Buchungen ("}},
    };
    for (const auto& f : faelle) {
        // The query must be encoded: an unescaped # would begin the fragment of the address and
        // never reach the server.
        const auto seite = b.get("/suche?q=" + httplib::detail::encode_query_param(f.q));
        EXPECT_EQ(seite.status, 200) << f.q;
        for (const auto& t : f.enthalten) EXPECT_TRUE(enthaelt(seite.body, t)) << f.q << ": " << t;
        for (const auto& t : f.fehlen) EXPECT_FALSE(enthaelt(seite.body, t)) << f.q << ": " << t;
    }
    // "#" with the number, also filled up with zeros to five digits, also in other scripts.
    const std::string nr = std::to_string(b1);
    // Each digit is moved to the same place in another block of digits, so 7 becomes U+0667 or
    // U+FF17. The search must read them by their value.
    std::string arabisch, vollbreit;  // U+0660.., U+FF10..
    for (const char c : nr) {
        text::append_utf8(arabisch, U'\u0660' + (c - '0'));
        text::append_utf8(vollbreit, U'\uFF10' + (c - '0'));
    }
    // The padding works for booking ids of up to five digits. With a longer one the unsigned
    // subtraction would wrap round to a huge length.
    for (const std::string& q : {"%23" + nr, "%23" + std::string(5 - nr.size(), '0') + nr,
                                 "%23" + httplib::detail::encode_query_param(arabisch),
                                 "%23" + httplib::detail::encode_query_param(vollbreit)}) {
        const auto r = b.get("/suche?q=" + q);
        // An existing booking named with # is opened at once. The plain number and the unknown
        // #999999 above gave a list with status 200 instead.
        EXPECT_EQ(r.status, 302) << q;
        EXPECT_EQ(Browser::ort(r), "/buchung/" + std::to_string(b1)) << q;
    }
}

// A name posted with bytes that are no UTF-8 is stored as U+FFFD; rows stored raw before
// that do not break the search either.
TEST(Suchseite, UngueltigeBytesImNamen) {
    leeren();
    Browser b;
    auto r =
        b.c.Post("/gast/neu", b.kopf(), "name=%C3&land=%FC", "application/x-www-form-urlencoded");
    // The body is given ready-made so that %C3 and %FC arrive as single raw bytes, neither of
    // which is valid UTF-8 by itself. The result is empty if the request failed, hence the check
    // before r is used.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 302);
    const auto g = kern::q1("SELECT name, land FROM guests");
    ASSERT_TRUE(g);
    // The one bad byte becomes one replacement character, which is not blank, so the name passes
    // as filled in.
    EXPECT_EQ((*g)["name"].str(), "\uFFFD");
    EXPECT_EQ((*g)["land"].str(), "\uFFFD");
    // Written past the form to get raw bytes into the table. C3 announces a second byte, but 4D,
    // the letter M, is none. The reader must give up C3 alone and keep the M, or "Meier" could not
    // be found below.
    const int64_t roh = kern::ex(
        "INSERT INTO guests(name, notizen) VALUES(CAST(X'C34D' AS TEXT) || 'eier', CAST(X'FC' AS "
        "TEXT))");
    buchung_anlegen(roh, "2025-01-01", "2025-01-05");
    // The searches cover words, bad bytes in the query itself, a month and a day, so that the
    // broken row passes through each way of searching.
    for (const std::string q : {"x", "meier", "%C3", "%FC", "Mai+2024", "01.01.2025"}) {
        const auto seite = b.get("/suche?q=" + q);
        EXPECT_EQ(seite.status, 200) << q;
        EXPECT_EQ(b.get("/gaeste?q=" + q).status, 200) << q;
    }
    EXPECT_TRUE(enthaelt(b.get("/suche?q=meier").body, "Gäste (1)"));
    EXPECT_EQ(b.get("/gaeste").status, 200);
    EXPECT_EQ(b.get("/gast/" + std::to_string(roh)).status, 200);
}

// The prepared search texts follow every change, whoever writes it.
TEST(Suchseite, SiehtJedeAenderung) {
    leeren();
    const int64_t gid = gast_anlegen("Anna Meier");
    buchung_anlegen(gid, "2025-03-01", "2025-03-05");
    Browser b;
    EXPECT_TRUE(enthaelt(b.get("/suche?q=meier").body, "Buchungen (1)"));
    // The shell needs the quotes: single ones around the path, double ones around the SQL, which
    // has single quotes of its own. The test requires the sqlite3 program to be installed.
    const std::string befehl =
        "sqlite3 '" + kern::DB.string() + "' \"UPDATE guests SET name='Anna Schulz'\"";
    ASSERT_EQ(std::system(befehl.c_str()), 0);
    // The booking row was not touched. It must vanish from the results because its search text
    // contains the name of its guest.
    EXPECT_TRUE(enthaelt(b.get("/suche?q=meier").body, "Buchungen (0)"));
    const std::string seite = b.get("/suche?q=schulz").body;
    EXPECT_TRUE(enthaelt(seite, "Gäste (1)"));
    EXPECT_TRUE(enthaelt(seite, "Buchungen (1)"));
}

// The very next search after a change finds what it added and no longer what it removed,
// whether this process wrote it or another one.
TEST(Suchseite, NaechsteSucheNachAenderung) {
    struct Fall {
        std::string sql, q, erwartet;
    };
    // An empty sql repeats the search on the state left by the step before, for instance to see
    // the new name after the old one has gone. The INSERT copies house and guest from the bookings
    // present, of which there is exactly one at that point, so it adds one row.
    const std::vector<Fall> faelle{
        {"INSERT INTO guests(name) VALUES('Bert Zwanenburg')", "zwanenburg", "Gäste (1)"},
        {"UPDATE guests SET name='Bert Visser' WHERE name='Bert Zwanenburg'", "zwanenburg",
         "Gäste (0)"},
        {"", "visser", "Gäste (1)"},
        {"DELETE FROM guests WHERE name='Bert Visser'", "visser", "Gäste (0)"},
        {"INSERT INTO bookings(house_id, guest_id, anreise, abreise, status, notizen) "
         "SELECT house_id, guest_id, '2025-04-01', '2025-04-05', 'angebot', 'Kinderbett' "
         "FROM bookings",
         "kinderbett", "Buchungen (1)"},
        {"UPDATE bookings SET notizen='Hochstuhl' WHERE notizen='Kinderbett'", "kinderbett",
         "Buchungen (0)"},
        {"", "hochstuhl", "Buchungen (1)"},
        {"DELETE FROM bookings WHERE notizen='Hochstuhl'", "hochstuhl", "Buchungen (0)"},
        // A guest's new name reaches the bookings and documents.
        {"UPDATE guests SET name='Anna Schulz' WHERE name='Anna Meier'", "schulz", "Buchungen (1)"},
        {"", "schulz", "Dokumente (1)"},
        {"UPDATE houses SET name='Dünenhaus'", "dunenhaus", "Buchungen (1)"},
    };
    // The same steps run twice from an empty database: first through this program's own
    // connection, then through sqlite3.
    for (const bool anderer_prozess : {false, true}) {
        leeren();
        const int64_t bid = buchung_anlegen(gast_anlegen("Anna Meier"), "2025-03-01", "2025-03-05");
        testhilfe::dokument_anlegen(bid, "rechnung", "R-2025-001", "2025-03-01");
        Browser b;
        // This search has to come before the first change, so that there are prepared texts which
        // could be out of date.
        EXPECT_TRUE(enthaelt(b.get("/suche?q=meier").body, "Buchungen (1)"));
        for (const auto& f : faelle) {
            if (anderer_prozess && !f.sql.empty()) {
                // The statement stands in double quotes for the shell, so a new case must not
                // contain double quotes, backticks or dollar signs.
                const std::string befehl = "sqlite3 '" + kern::DB.string() + "' \"" + f.sql + "\"";
                ASSERT_EQ(std::system(befehl.c_str()), 0) << f.sql;
            } else if (!f.sql.empty()) {
                kern::ex(f.sql);
            }
            const auto seite = b.get("/suche?q=" + f.q);
            EXPECT_TRUE(enthaelt(seite.body, f.erwartet))
                << (anderer_prozess ? "sqlite3: " : "") << f.sql << " / " << f.q;
        }
    }
}

// Marks the greeting as done for the year of the coming birthday, which is not always the current
// year.
TEST(Geburtstag, GrussErledigt) {
    leeren();
    // Today is fixed at 28 December 2025. The next 3 January lies in 2026, so that year is stored;
    // taking the year from today would give 2025, and the greeting would come up again a few days
    // later.
    testhilfe::heute_setzen(2025, 12, 28);
    const int64_t gid =
        kern::ex("INSERT INTO guests(name, geburtstag) VALUES('Anna','1990-01-03')");
    Browser b;
    // The third argument is the full address of the page the button was on. The redirect keeps
    // only its path.
    auto r = b.post("/gast/" + std::to_string(gid) + "/gruss-erledigt", {},
                    "http://127.0.0.1:" + std::to_string(umgebung->server->port()) + "/zahlungen");
    EXPECT_EQ(Browser::ort(r), "/zahlungen");
    EXPECT_EQ(kern::q1("SELECT gruss_jahr FROM guests WHERE id=?", {gid})->operator[](0).as_int(),
              2026);
    // No guest: no change, no message, back to the start page.
    r = b.post("/gast/99999/gruss-erledigt", {});
    EXPECT_EQ(Browser::ort(r), "/");
    // The fixed date applies to the whole process, so it is released for the tests that run
    // afterwards.
    platform::set_fixed_now(std::nullopt);
}
