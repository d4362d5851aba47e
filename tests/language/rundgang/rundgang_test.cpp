// The whole interface in English and Dutch on a rich data set, without a browser: every GET
// page reachable by links and every GET route of the route table, and the flash messages of
// the common actions. Every visible text and attribute text is checked for program text that
// stayed German; the data set's own user data stays as typed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "core/datenbank.hpp"
#include "core/kern.hpp"
#include "launcher/zusammenbau.hpp"
#include "lib/text/date.hpp"
#include "lib/text/unicode.hpp"
#include "setup/beispieldaten.hpp"
#include "tests/hilfe/uhr.hpp"
#include "tests/hilfe/webserver.hpp"
#include "tests/hilfe/zeilen.hpp"
#include "tests/language/rundgang/deutsch.hpp"
#include "tests/language/rundgang/html.hpp"

namespace {

// The server environment shared by this file's tests, built with the launcher's registrations and
// the date 15 June 2025.
struct Umgebung : testhilfe::WebUmgebungAm {
    Umgebung() : testhilfe::WebUmgebungAm("rundgang", starter::registrierungen(), 2025, 6, 15) {}
};
Umgebung* umgebung = testhilfe::anmelden<Umgebung>();

// ISO date `n` days from today, negative for the past. The added stays, payments and form fields
// are all placed relative to today.
std::string tag(int n) {
    return text::today().plus_days(n).iso();
}

// The query must return a row, since the result is dereferenced unchecked. MIN and MAX without
// GROUP BY do so even for an empty table, but the value is then NULL.
int64_t id(const std::string& sql) {
    return kern::q1(sql)->operator[](0).as_int();
}

// The sample data plus what it lacks: an overlap of two stays, a period blocked by a portal
// that overlaps a stay, part payments and cash-book entries (in the actions below).
void datenbestand() {
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, not
    // the test that called it.
    ASSERT_TRUE(beispieldaten::anlegen(*umgebung->app_kern));
    const int64_t h1 = id("SELECT MIN(id) FROM houses");
    const int64_t h2 = id("SELECT MAX(id) FROM houses");
    const int64_t g = id("SELECT MIN(id) FROM guests");
    // This stay includes today. The booking that aktionen() posts for the same house, from day 1
    // to day 5, shares two nights with it.
    testhilfe::buchung_mit(h1, g, tag(-2), tag(3),
                           {{"preis_nacht", 90},
                            {"endreinigung", 60},
                            {"anzahlung", 0},
                            {"notizen", ""},
                            {"erstellt", tag(-40) + "T10:00:00"}});
    // The titles of the blocks need no special treatment in the check, because nutzerdaten() reads
    // this table too.
    kern::ex("INSERT INTO blocks(house_id, uid, anreise, abreise, titel) VALUES(?, ?, ?, ?, ?)",
             {h2, "sperre-1@portal.example", tag(20), tag(23), "Not available"});
    kern::ex("INSERT INTO blocks(house_id, uid, anreise, abreise, titel) VALUES(?, ?, ?, ?, ?)",
             {h1, "sperre-2@portal.example", tag(160), tag(170), "Reserved"});
    // the landlord's own payment ways, a typed list like the categories
    kern::ex("INSERT OR REPLACE INTO settings(key, value) VALUES('kasse_zahlwege', ?)",
             {"DKB, ULVA, Bar, Privat"});
}

// Every text the user typed into the data set.
std::vector<std::string> nutzerdaten() {
    // Walks through the tables listed in sqlite_master, so a new table is covered without a change
    // here. The set removes duplicates. Call it after the last write whose values must be
    // recognised.
    std::set<std::string> werte;
    for (const auto& t : kern::q("SELECT name FROM sqlite_master WHERE type='table'")) {
        const std::string tabelle = t[0].str();
        // Neither SQLite's own tables nor `documents` add any values, so text found only in
        // documents is still checked for German.
        if (tabelle == "documents" || tabelle.rfind("sqlite", 0) == 0) continue;
        // A table name cannot be bound as a parameter, hence the quoted identifier in the
        // statement.
        for (const auto& zeile : kern::q("SELECT * FROM \"" + tabelle + "\""))
            for (size_t i = 0; i < zeile.size(); ++i) {
                if (zeile[i].is_null()) continue;
                // Numbers are turned into text as well, so a price such as 120 also becomes a
                // value to blank.
                const std::string v = zeile[i].str();
                size_t a = 0;
                for (;;) {
                    // lines of an address, entries of a typed list ("Bar, Privat")
                    const size_t e = v.find_first_of("\n,", a);
                    const std::string z(text::strip(
                        std::string_view(v).substr(a, e == std::string::npos ? e : e - a)));
                    // Shorter pieces would be cut out of the middle of ordinary words. The limit
                    // also keeps out empty pieces, on which the loop in Pruefer::befund() would
                    // never end.
                    if (z.size() >= 3) werte.insert(z);
                    if (e == std::string::npos) break;
                    a = e + 1;
                }
            }
    }
    return {werte.begin(), werte.end()};
}

// Collects the findings of one language, grouped by finding and text, so a phrase that stands on
// every page gives one entry instead of hundreds.
struct Befunde {
    std::map<std::string, std::set<std::string>> je_text;  // finding -> addresses
    void melden(const std::string& wo, const std::string& text, const std::string& befund) {
        // Line breaks are dropped and runs of blanks become one, so the same text with a different
        // indentation falls under one key and the report keeps one line per entry.
        std::string einzeilig;
        for (char c : text)
            if (c != '\n' && c != '\r' &&
                !(c == ' ' && !einzeilig.empty() && einzeilig.back() == ' '))
                einzeilig += c;
        auto& orte = je_text[befund + "| " + std::string(text::strip(einzeilig))];
        // Three addresses are enough to find the place; the set ignores an address that is
        // reported again.
        if (orte.size() < 3) orte.insert(wo);
    }
    std::string bericht() const {
        // The map is sorted, so the order is the same in every run. As '<' sorts before '[',
        // entries that start with a word finding precede those that start with a key.
        std::string out;
        for (const auto& [t, orte] : je_text) {
            out += "  " + t + "   @";
            for (const auto& o : orte) out += " " + o;
            out += "\n";
        }
        return out;
    }
};

// Runs one page through the reader and the checker. `links` is filled only on request: the crawl
// needs it, the pages of the posted actions do not.
void pruefen(const rundgang::Pruefer& p, const std::string& wo, const std::string& html,
             const std::string& sprache, Befunde& b, std::vector<std::string>* links = nullptr) {
    const rundgang::Seite s = rundgang::lesen(html, sprache);
    for (const std::string& t : s.texte)
        if (const std::string f = p.befund(t); !f.empty()) b.melden(wo, t, f);
    if (links) *links = s.links;
}

// The same page shape (endpoint, query names) is visited a few times, not for every month.
std::string gestalt(const kern::Kern& A, const std::string& adresse) {
    // Without a '?' `q` is npos and substr returns the whole address. An address that matches no
    // GET rule stands for itself.
    const size_t q = adresse.find('?');
    const auto m = A.app.rules().match(adresse.substr(0, q), "GET");
    std::string g = m.rule ? m.rule->endpoint : adresse.substr(0, q);
    if (q != std::string::npos) {
        // The sorted set makes the order of the parameters irrelevant: "?b=1&a=2" and "?a=5&b=7"
        // both add "?a?b".
        std::set<std::string> namen;
        const std::string query = adresse.substr(q + 1);
        for (size_t a = 0; a <= query.size();) {
            const size_t e = std::min(query.find('&', a), query.size());
            // The name ends at the '=' if there is one before the next '&', otherwise the whole
            // piece is the name: "a=1&b" gives "a" and "b".
            namen.insert(query.substr(a, query.find('=', a) < e ? query.find('=', a) - a : e - a));
            a = e + 1;
        }
        for (const auto& n : namen) g += "?" + n;
    }
    return g;
}

// Accepts only paths on the test server: relative and absolute links fail the first test, and "//"
// would start another host's address. The exclusions are prefixes, so longer paths below them are
// left out too.
bool besuchen(const std::string& adresse) {
    if (adresse.empty() || adresse[0] != '/' || adresse.rfind("//", 0) == 0) return false;
    for (const char* aus :
         {"/static/", "/ui-sprache/", "/ordner_waehlen", "/__", "/wasserzeichen/"})
        if (adresse.rfind(aus, 0) == 0) return false;
    return true;
}

// Start addresses: every GET rule, its variables filled from the data set.
std::vector<std::string> routen(const kern::Kern& A) {
    // The keys are the variable names used in the route rules. The cash book may have no entry, so
    // its id falls back to 1 where MIN would give NULL. A new variable name needs an entry here,
    // or its routes are called with "x".
    const std::map<std::string, std::string> werte = {
        {"hid", std::to_string(id("SELECT MIN(id) FROM houses"))},
        {"gid", std::to_string(id("SELECT MIN(id) FROM guests"))},
        {"bid", std::to_string(id("SELECT MIN(id) FROM bookings"))},
        {"did", std::to_string(id("SELECT MIN(id) FROM documents"))},
        {"kid", std::to_string(id("SELECT COALESCE(MIN(id), 1) FROM kasse"))},
        {"token",
         kern::q1("SELECT value FROM settings WHERE key='ical_token'")->operator[](0).str()},
        {"lang", "de"},
        {"art", "rechnung"},
        {"vorlage", "zahlungserinnerung"}};
    std::vector<std::string> out;
    for (const web::Rule& r : A.app.rules().rules()) {
        // A rule without a bound handler has no page to show.
        if (!r.allows("GET") || !A.app.is_bound(r.endpoint)) continue;
        std::string p;
        for (const web::Segment& s : r.segments) {
            p += '/';
            // A segment can mix fixed and variable pieces, which are joined without a separator;
            // only the variable ones are replaced.
            for (const web::Piece& teil : s.pieces) {
                const auto it = werte.find(teil.text);
                p += !teil.variable ? teil.text : it == werte.end() ? "x" : it->second;
            }
        }
        // The root rule has no segments and leaves `p` empty, so it is written as "/".
        if (besuchen(p.empty() ? "/" : p)) out.push_back(p.empty() ? "/" : p);
    }
    return out;
}

// One form submission: the path and the fields that are posted to it.
struct Aktion {
    std::string pfad;
    httplib::Params felder;
};

// Saves and refusals of the common actions.
std::vector<Aktion> aktionen() {
    // The ids are read anew for each call. At least one house, one guest and one confirmed booking
    // must exist by then, so datenbestand() has to run first.
    const std::string h = std::to_string(id("SELECT MIN(id) FROM houses"));
    const std::string g = std::to_string(id("SELECT MIN(id) FROM guests"));
    const std::string b =
        std::to_string(id("SELECT MIN(id) FROM bookings WHERE status='bestaetigt'"));
    const httplib::Params buchung = {
        {"house_id", h},          {"guest_id", g},       {"anreise", tag(1)},
        {"abreise", tag(5)},      {"erwachsene", "2"},   {"kinder", "0"},
        {"status", "bestaetigt"}, {"preisart", "nacht"}, {"preis_nacht", "90"},
        {"endreinigung", "60"},   {"kurtaxe", "0"},      {"anzahlung", "100"},
        {"notizen", ""}};
    // httplib::Params is a multimap: without the erase, emplace would add a second departure
    // beside the first. Departure today with arrival tomorrow makes the period run backwards.
    httplib::Params falsch = buchung;
    falsch.erase("abreise");
    falsch.emplace("abreise", tag(0));
    // The order matters, as the actions run one after the other on the same data and several
    // change the same booking. Valid input stands beside input meant to be refused, such as an
    // empty name or an amount of 0, so both kinds of message appear.
    return {
        {"/gast/neu", {{"name", ""}}},
        {"/gast/neu", {{"name", "Lotte Achterberg"}, {"sprache", "nl"}}},
        {"/buchung/neu", buchung},
        {"/buchung/neu", falsch},
        {"/buchung/" + b + "/teilzahlung",
         {{"art", "anzahlung"}, {"betrag", "50"}, {"datum", tag(-1)}}},
        {"/buchung/" + b + "/teilzahlung", {{"art", "rest"}, {"betrag", ""}}},
        {"/buchung/" + b + "/bezahlt/rest", {{"datum", tag(0)}}},
        {"/buchung/" + b + "/position",
         {{"pos_typ", "zuschlag"}, {"pos_text", "Hund"}, {"pos_menge", "1"}, {"pos_preis", "20"}}},
        {"/buchung/" + b + "/dokument/rechnung", {}},
        {"/kasse/neu",
         {{"typ", "einnahme"},
          {"betrag", "120"},
          {"datum", tag(-3)},
          {"house_id", h},
          {"kategorie", "Vermietung"},
          {"zahlweg", "bar"},
          {"text", "Barzahlung"}}},
        {"/kasse/neu",
         {{"typ", "ausgabe"},
          {"betrag", "35"},
          {"datum", tag(-2)},
          {"kategorie", "Internet"},
          {"monatlich", "1"}}},
        {"/kasse/neu", {{"typ", "ausgabe"}, {"betrag", "0"}}},
    };
}

}  // namespace

// The data set is created once and then used for both languages. Each round stores the language,
// posts the actions, reads the user data and crawls the pages. Nothing is reset in between, so the
// Dutch round also sees the entries of the English one.
TEST(Rundgang, KeinDeutschInEnglischUndNiederlaendisch) {
    // the word lists come from Debian's wngerman, wamerican and wdutch (scripts/install-deps)
    for (const char* liste : {"ngerman", "american-english", "dutch"})
        ASSERT_TRUE(std::filesystem::exists(std::string("/usr/share/dict/") + liste)) << liste;
    datenbestand();
    const kern::Kern& A = *umgebung->app_kern;
    std::string alle;
    size_t seiten = 0;
    for (const std::string sprache : {"en", "nl"}) {
        // The key may already exist from the previous round, hence the REPLACE.
        kern::ex("INSERT OR REPLACE INTO settings(key, value) VALUES('ui_sprache', ?)", {sprache});
        testhilfe::Browser browser(umgebung->port());
        Befunde befunde;

        // flash messages first: the actions add entries the pages then show
        std::vector<std::pair<std::string, std::string>> meldungen;
        for (const Aktion& a : aktionen()) {
            const std::string von = "http://127.0.0.1:" + std::to_string(umgebung->port()) + "/";
            const httplib::Response r = browser.post(a.pfad, a.felder, von);
            // After a redirect the message stands on the page it leads to; with any other status
            // it is in the answer itself.
            const std::string seite =
                r.status == 302 ? browser.get(testhilfe::Browser::ort(r)).body : r.body;
            // Prints a page for debugging when the variable holds exactly its name, for example
            // "POST /gast/neu" for an action or the full path with its query for a page.
            if (const char* z = std::getenv("RUNDGANG_ZEIGEN"); z && "POST " + a.pfad == z)
                std::cout << seite << "\n";
            meldungen.emplace_back("POST " + a.pfad, seite);
        }
        // Built only after the actions, so what they typed, such as the new guest's name, counts
        // as user data. That is why the answers are stored first and checked afterwards.
        const rundgang::Pruefer pruefer(sprache, nutzerdaten());
        for (const auto& [wo, seite] : meldungen) pruefen(pruefer, wo, seite, sprache, befunde);

        // A breadth-first crawl: `offen` is the queue, and `gesehen` holds whatever was ever
        // queued, so no address is fetched twice.
        std::vector<std::string> offen = routen(A);
        std::set<std::string> gesehen(offen.begin(), offen.end());
        std::map<std::string, int> je_gestalt;
        while (!offen.empty()) {
            const std::string adresse = offen.front();
            offen.erase(offen.begin());
            const httplib::Response r = browser.get(adresse);
            // EXPECT lets the crawl go on after a failure. Answers in the 400 range are accepted,
            // since a filled-in "x" may name nothing that exists.
            EXPECT_LT(r.status, 500) << sprache << " " << adresse;
            // Other content, such as a download, is only checked for its status.
            if (r.get_header_value("Content-Type").rfind("text/html", 0) != 0) continue;
            ++seiten;
            if (const char* z = std::getenv("RUNDGANG_ZEIGEN"); z && adresse == z)
                std::cout << r.body << "\n";
            std::vector<std::string> links;
            pruefen(pruefer, adresse, r.body, sprache, befunde, &links);
            for (std::string l : links) {
                // The part after '#' is cut off, so links to different places on one page count as
                // one address.
                l = l.substr(0, l.find('#'));
                if (!besuchen(l) || gesehen.count(l)) continue;
                // At most four links per shape are queued in each language. The start routes are
                // not counted, and without the limit links from month to month could go on without
                // end.
                if (++je_gestalt[gestalt(A, l)] > 4) continue;
                gesehen.insert(l);
                offen.push_back(l);
            }
        }
        if (!befunde.je_text.empty())
            alle += "[" + sprache + "] " + std::to_string(befunde.je_text.size()) +
                    " German texts:\n" + befunde.bericht();
    }
    // An empty report would also come from a crawl that broke off early. The number of pages,
    // summed over both languages, shows that it really ran.
    EXPECT_GT(seiten, 60u);
    // Comparing with the empty string makes a failure print the whole report.
    EXPECT_EQ(alle, "");
}

// A folder's path stays a name when a typed value happens to be part of it (a temporary folder
// named after the process id "…120345…" and a stay of 120 €), and real German around a value is
// still found.
TEST(Rundgang, PfadMitEinemDatenwertBleibtEinName) {
    // If the value were blanked first, the path would become "/tmp/t- 345/Rechnungen". With a
    // blank inside it no longer passes as a path, and "Rechnungen" would be reported.
    const rundgang::Pruefer p("en", {"120"});
    EXPECT_EQ(p.befund("/tmp/t-120345/Rechnungen"), "");
    EXPECT_NE(p.befund("120 Rechnungen"), "");
}
