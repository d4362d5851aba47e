// The setup module's request hooks through HTTP: folder fields, the three saving hooks, the
// way to the setup assistant, the portal name in pages and messages, the "ui" filter.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/datenbank.hpp"
#include "core/kern.hpp"
#include "lib/text/unicode.hpp"
#include "setup/einrichtung.hpp"
#include "tests/setup/umgebung.hpp"

using namespace einrichtung_test;

namespace {

// Sends one request and returns its status, or 0 if no answer came. Any method other than GET and
// HEAD becomes a POST with an empty form. The client does not follow redirects by default, so a
// 302 stays visible, and its target is written to `ort` only when an answer arrived.
int status(const std::string& methode, const std::string& pfad, std::string* ort = nullptr) {
    httplib::Client c("127.0.0.1", umgebung().port());
    httplib::Result r = methode == "GET"    ? c.Get(pfad)
                        : methode == "HEAD" ? c.Head(pfad)
                                            : c.Post(pfad, httplib::Params{});
    if (ort && r) *ort = testhilfe::Browser::ort(r.value());
    return r ? r->status : 0;
}

}  // namespace

TEST(Hooks, OrdnerfelderBereinigt) {
    leeren();
    // Typed value and stored value. The results fit spaces coming off first, then double quotes,
    // then single ones, then spaces again: in the second case the double quotes are shielded by
    // the single ones and stay, while in the fourth both layers go and the space inside the path
    // remains.
    const std::pair<std::string, std::string> faelle[] = {
        {"  \"/daten/sicherung\"  ", "/daten/sicherung"},
        {"'\"/daten/x\"'", "\"/daten/x\""},
        {"C:\\Daten\\", "C:\\Daten\\"},
        {" \"' /a b/ '\" ", "/a b/"},
        {"\"\"", ""},
    };
    Sitzung s;
    for (const auto& [ein, aus] : faelle) {
        s.senden(Formular().feld("backup_ordner", ein).feld("kalender_ordner", ein));
        EXPECT_EQ(wert("backup_ordner"), aus) << ein;
        // the assistant's form arrives cleaned as well; its other fields keep their quotes
        setzen("backup_ordner", "");
        // The folder was emptied just before, so the value found afterwards must come from this
        // form and not from the settings page's save above.
        s.b.post("/einrichtung", {{"vermieter_name", "Ada"},
                                  {"backup_ordner", ein},
                                  {"kalender_ordner", ein},
                                  {"fusszeile", ein}});
        EXPECT_EQ(wert("backup_ordner"), aus) << ein;
        EXPECT_EQ(wert("kalender_ordner"), aus) << ein;
        // The footer is no folder field: it loses its outer spaces but keeps its quotes.
        EXPECT_EQ(wert("fusszeile"), text::strip(ein)) << ein;
    }
    kern::ex("DELETE FROM houses");
    setzen("backup_ordner", "");
    setzen("kalender_ordner", "");
}

TEST(Hooks, SpeichernNurAufDerEinstellungsseite) {
    leeren();
    // "alt" is a value that none of the forms below sends, so any write by a hook shows up.
    for (const char* k : {"zahlungsziel_modus", "mwst_ausweisen", "mwst_sonstige", "portal_name"})
        setzen(k, "alt");
    httplib::Client c("127.0.0.1", umgebung().port());
    const httplib::Params alles = {{"zahlungsziel_modus", "ab_rechnung"},
                                   {"mwst_feld", "1"},
                                   {"mwst_ausweisen", "1"},
                                   {"mwst_sonstige", "7"},
                                   {"portal_name", "Booking"}};
    // Near misses of the settings path: a page below it, the assistant, and a longer name that
    // merely begins the same way. A plain prefix test in the hooks would fail here.
    for (const char* pfad : {"/einstellungen/backup", "/einrichtung", "/einstellungenx"}) {
        c.Post(pfad, alles);
        for (const char* k :
             {"zahlungsziel_modus", "mwst_ausweisen", "mwst_sonstige", "portal_name"})
            EXPECT_EQ(wert(k), "alt") << pfad << " " << k;
    }
    // Trailing slashes still count as the settings page.
    c.Post("/einstellungen//", alles);
    EXPECT_EQ(wert("zahlungsziel_modus"), "ab_rechnung");
    EXPECT_EQ(wert("portal_name"), "Booking");

    // The cases build on each other: each row gives all four settings after its post, starting
    // from ab_rechnung, 1, 7 and Booking. The VAT fields count only if mwst_feld is in the form,
    // even empty; then a missing mwst_ausweisen means off, while a missing mwst_sonstige keeps the
    // old rate. An empty rate becomes "0", but one of blanks only becomes "". The portal name is
    // trimmed before it is cut to 40 characters: cutting first would leave 38 of the 45 letters.
    const struct {
        httplib::Params felder;
        std::string modus, ausweisen, sonstige, portal;
    } faelle[] = {
        {{{"zahlungsziel_modus", "vor_anreise"}}, "vor_anreise", "1", "7", "Booking"},
        {{{"zahlungsziel_modus", "AB_RECHNUNG"}, {"mwst_ausweisen", ""}},
         "vor_anreise",
         "1",
         "7",
         "Booking"},
        {{{"zahlungsziel_modus", ""}, {"mwst_feld", ""}}, "vor_anreise", "", "7", "Booking"},
        {{{"mwst_feld", "1"}, {"mwst_ausweisen", "on"}, {"mwst_sonstige", ""}},
         "vor_anreise",
         "1",
         "0",
         "Booking"},
        {{{"mwst_feld", "1"}, {"mwst_sonstige", "   "}}, "vor_anreise", "", "", "Booking"},
        {{{"mwst_sonstige", " 19 "}}, "vor_anreise", "", "", "Booking"},
        {{{"mwst_feld", "1"}, {"mwst_sonstige", " 19 "}}, "vor_anreise", "", "19", "Booking"},
        {{{"portal_name", "  " + std::string(45, 'p')}},
         "vor_anreise",
         "",
         "19",
         std::string(40, 'p')},
        {{{"portal_name", ""}}, "vor_anreise", "", "19", ""},
    };
    for (const auto& f : faelle) {
        c.Post("/einstellungen", f.felder);
        EXPECT_EQ(wert("zahlungsziel_modus"), f.modus);
        EXPECT_EQ(wert("mwst_ausweisen"), f.ausweisen);
        EXPECT_EQ(wert("mwst_sonstige"), f.sonstige);
        EXPECT_EQ(wert("portal_name"), f.portal);
    }
    setzen("portal_name", "Micazu");
}

TEST(Hooks, ZumAssistenten) {
    leeren();
    // An empty mark means the setup is not finished, which is the state that sends pages to the
    // assistant.
    setzen("einrichtung_fertig", "");
    // without the assistant's page nothing is redirected: it would end in "not found"
    if (!kern::A.app.is_bound("einrichtung")) {
        EXPECT_EQ(status("GET", "/"), 200);
    }
    // the folder picker must not open a dialog here
    const char* display = std::getenv("DISPLAY");
    // Copied, because the pointer from getenv may no longer hold once the variable is unset.
    const std::string display_alt = display ? display : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // Only GET requests for pages are redirected, even for an unknown page. The assistant itself,
    // static files, feeds and the folder and language routes must stay reachable, or the setup
    // could not be completed. The order matters for the last row: its request switches the
    // language, which is checked after the loop.
    const struct {
        const char* methode;
        const char* pfad;
        bool umgeleitet;
    } faelle[] = {
        {"GET", "/", true},
        {"GET", "/kalender", true},
        {"GET", "/einstellungen", true},
        {"GET", "/gibtsnicht", true},
        {"HEAD", "/", false},
        {"POST", "/einstellungen", false},
        {"GET", "/einrichtung", false},
        {"GET", "/static/haupt.css", false},
        {"GET", "/__lebt", false},
        {"GET", "/favicon.ico", false},
        {"GET", "/kalender/2025", false},
        {"GET", "/ical/1/x.ics", false},
        {"GET", "/ordner_waehlen", false},
        {"GET", "/datenordner", false},
        {"GET", "/ui-sprache/en", false},
    };
    for (const auto& f : faelle) {
        std::string ort;
        const int st = status(f.methode, f.pfad, &ort);
        if (f.umgeleitet) {
            EXPECT_EQ(st, 302) << f.methode << " " << f.pfad;
            EXPECT_EQ(ort, "/einrichtung") << f.pfad;
        } else {
            // A redirect to somewhere else is allowed here; only one to the assistant is wrong.
            EXPECT_TRUE(st != 302 || ort != "/einrichtung") << f.methode << " " << f.pfad;
        }
    }
    // a new user can set up in another language
    EXPECT_EQ(wert("ui_sprache"), "en");
    setzen("ui_sprache", "de");
    // Any text that is not empty counts as finished, even a single space, so the mark must not be
    // trimmed or parsed as a date.
    for (const char* fertig : {"2025-06-15", "2025-06-15 (bestehend)", "Beispieldaten", " "}) {
        setzen("einrichtung_fertig", fertig);
        EXPECT_EQ(status("GET", "/"), 200) << fertig;
    }
    if (!display_alt.empty()) ::setenv("DISPLAY", display_alt.c_str(), 1);
}

TEST(Hooks, PortalnameInSeitenUndMeldungen) {
    leeren();
    const int64_t h = haus("Strandhaus");
    // The guest's name contains the portal's name on purpose: replacing the word in the finished
    // page, rather than in the program's own texts, would change this stored value.
    const int64_t g = kern::ex("INSERT INTO guests(name) VALUES('Micazu-Gast 7')");
    testhilfe::Browser b(umgebung().port());

    // the landlord's portal is the program's own: nothing changes
    setzen("portal_name", "Micazu");
    std::string seite = b.get("/einstellungen").body;
    EXPECT_NE(seite.find("Buchungsportal (z. B. Micazu)</label>"), std::string::npos);
    EXPECT_NE(seite.find("(z. B. Micazu, Natuurhuisje)"), std::string::npos);

    // none: the example hints go, every other mention reads "Portal"
    setzen("portal_name", "");
    seite = b.get("/einstellungen").body;
    EXPECT_NE(seite.find("Buchungsportal</label>"), std::string::npos);
    EXPECT_NE(seite.find("(z. B. Natuurhuisje)"), std::string::npos);
    EXPECT_NE(b.get("/").body.find("Portal-Kalender aller Häuser abgleichen"), std::string::npos);

    // another portal, with characters that mean something in a page and a template
    setzen("portal_name", "B&B <{{ 7*7 }}>");
    seite = b.get("/").body;
    // The braces arrive as character references and the product is not calculated. Had the name
    // been run as template code, the page would show 49 instead of 7*7.
    EXPECT_NE(seite.find("B&amp;B &lt;&#123;&#123; 7*7 &#125;&#125;&gt;-Kalender aller Häuser"),
              std::string::npos);
    // values from the data stay as stored
    seite = b.get("/gast/" + std::to_string(g)).body;
    EXPECT_NE(seite.find("Micazu-Gast 7"), std::string::npos);

    // messages too, in the interface language
    setzen("portal_name", "Booking");
    b.post("/sync", {}, "http://127.0.0.1:" + std::to_string(umgebung().port()) + "/");
    // The house was created without a link, so the sync ends in this message without fetching a
    // calendar.
    EXPECT_EQ(testhilfe::meldungen(b.get("/").body),
              "err: Strandhaus: kein Booking-iCal-Link hinterlegt\n");
    setzen("ui_sprache", "en");
    seite = b.get("/").body;
    EXPECT_NE(seite.find("Sync the Booking calendars of all houses"), std::string::npos);
    seite = b.get("/einstellungen").body;
    EXPECT_EQ(seite.find("Micazu"), std::string::npos);
    // With a portal other than the program's own, the example hint is dropped, not filled with the
    // new name.
    EXPECT_EQ(seite.find("e.g. Booking"), std::string::npos);

    // answers other than HTML pages pass unchanged
    setzen("ui_sprache", "de");
    const std::string feed =
        b.get("/ical/" + std::to_string(h) + "/" + wert("ical_token") + ".ics").body;
    EXPECT_NE(feed.find("BEGIN:VCALENDAR"), std::string::npos);
    setzen("portal_name", "Micazu");
}

TEST(Hooks, UiFilter) {
    leeren();
    // Four inputs: a text with translations, one without, an empty one and an undefined variable.
    const auto vorlage = kern::A.app.jinja().from_string(
        "{{ 'Einstellungen'|ui }}|{{ 'Gibt es nicht'|ui }}|{{ ''|ui }}|{{ x|ui }}", "t.html");
    setzen("ui_sprache", "de");
    // The template is parsed once and rendered under three languages, so the filter has to look up
    // the language at each rendering. A text without a translation comes back unchanged, and the
    // undefined `x` gives an empty string, not an error.
    EXPECT_EQ(vorlage->render(jinja::Context{}), "Einstellungen|Gibt es nicht||");
    setzen("ui_sprache", "en");
    EXPECT_EQ(vorlage->render(jinja::Context{}), "Settings|Gibt es nicht||");
    setzen("ui_sprache", "nl");
    EXPECT_EQ(vorlage->render(jinja::Context{}), "Instellingen|Gibt es nicht||");
    setzen("ui_sprache", "de");
}
