// Save and test a house's calendar link against feeds served on loopback: the messages with
// and without the JSON header, in German, English and Dutch.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "calendar_feeds/kalender_freigabe.hpp"
#include "core/datenbank.hpp"
#include "tests/calendar_feeds/oeffentlich/umgebung.hpp"

using oeffentlich_test::haus;

namespace {

// Serves small calendars, a web page, oversized bodies and error answers on loopback, and lets the
// application save and test links to them. The feeds function registers the routes, a Lauf then
// runs the server and supplies the port, and posten sends the form and collects the reply. Each
// link is posted with and without the JSON header, so the same outcome is checked as JSON and as a
// message after a redirect. The stored columns are read back as well, since saving is separate
// from whether the test succeeds.
std::string ereignisse(int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += "BEGIN:VEVENT\r\nUID:" + std::to_string(i) + "\r\nEND:VEVENT\r\n";
    return out;
}

// The events have a UID but no start, and still count: three of them are expected as 3 bookings.
// The count therefore does not depend on dates.
std::string kalender(int n) {
    return "BEGIN:VCALENDAR\r\n" + ereignisse(n) + "END:VCALENDAR\r\n";
}

// 2,000,000 bytes with one whole event, the next cut by the bound, two more beyond it.
std::string gross() {
    std::string s = "BEGIN:VCALENDAR\r\n" + ereignisse(1);
    // The calendar line (17 bytes) and one event (33) make 50, so 1,999,944 filler bytes bring the
    // text to 1,999,994. Six more fit within the bound, exactly "BEGIN:", so the second event's
    // marker is cut and the count must be 1.
    s += std::string(2000000 - s.size() - 6, 'x') + "BEGIN:VEVENT";
    return s + ereignisse(2) + "END:VCALENDAR\r\n";
}

void feeds(httplib::Server& s) {
    // The path contains dropbox.com so that a loopback address gets the Dropbox conversion, seen
    // later as the added ?dl=1. The handler copies n, because it runs after the loop has ended. A
    // request with another agent name gets an empty body and so fails the expected count.
    for (const int n : {0, 1, 3})
        s.Get("/dropbox.com/" + std::to_string(n) + ".ics", [n](const httplib::Request& r,
                                                                httplib::Response& res) {
            // the agent the test announces itself with
            if (r.get_header_value("User-Agent") == "Mozilla/5.0 (Tavelund-Buchung Kalendertest)")
                res.set_content(kalender(n), "text/calendar");
        });
    // Line breaks, a tab and double spaces are there to show how the excerpt in the message treats
    // whitespace.
    s.Get("/seite", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "\n<html>\n  <body>Bitte\t anmelden – " + std::string(200, 'x') + "</body></html>",
            "text/html");
    });
    s.Get("/gross.ics", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(gross(), "text/calendar");
    });
    // The calendar begins just after the first 2,000,000 bytes, so what is read holds none and the
    // answer counts as a web page.
    s.Get("/spaet.ics", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(2000000, 'x') + kalender(1), "text/calendar");
    });
    // Leads to the feed with three events, so a count of 3 proves that the redirect was followed.
    s.Get("/umleitung", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/dropbox.com/3.ics");
    });
    // The body is a valid calendar on purpose: the status code alone must make the test fail.
    s.Get("/fehlt", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(kalender(1), "text/calendar");
    });
}

// Which fields are filled depends on the status: ort and meldungen for 302, json for 200. Status 0
// means that no response came.
struct Antwort {
    int status;
    std::string ort;
    std::vector<std::pair<std::string, std::string>> meldungen;
    nlohmann::json json;
};

// The header decides the form of the answer: with it the handler replies 200 and JSON, without it
// 302 and a message for the next page.
Antwort posten(testhilfe::Browser& b, const std::string& pfad, const httplib::Params& felder,
               bool mit_kopf) {
    httplib::Headers k = b.kopf();
    if (mit_kopf) k.emplace("X-Merinta-Test", "1");
    auto r = b.c.Post(pfad, k, felder);
    Antwort a{r ? r->status : 0, "", {}, nullptr};
    if (!r) return a;
    // Comes before meldungen, which uses the same browser to fetch the messages belonging to this
    // response.
    b.merken(r);
    if (r->status == 302) {
        a.ort = testhilfe::Browser::ort(*r);
        a.meldungen = oeffentlich_test::meldungen(b);
    } else if (r->status == 200) {
        // A body that is not JSON throws here and so fails the test.
        a.json = nlohmann::json::parse(r->body);
    }
    return a;
}

TEST(LinkTesten, GespeichertUndGeprueft) {
    oeffentlich_test::leeren();
    httplib::Server server;
    feeds(server);
    // Declared after the server, so it is destroyed first, while the server it runs still exists.
    oeffentlich_test::Lauf lauf(server);
    const std::string http = "http://127.0.0.1:" + std::to_string(lauf.port);
    const int64_t h = haus("Haus Sonne");
    const std::string id = std::to_string(h);
    const std::string ex = "/kalender_link_testen/" + id + "/export";
    const std::string im = "/kalender_link_testen/" + id + "/import";
    const std::string EX = "Haus Sonne – Link für den Channelmanager: ";
    const std::string IM = "Haus Sonne – iCal-Link vom Channelmanager: ";
    // The excerpt is cut to 120 characters first and its whitespace is collapsed afterwards. The
    // page has 34 characters before the filler, counting each line break, tab and space and the
    // dash as one, which leaves 86 x. Collapsing then shortens the front part, so the shown text
    // is shorter than 120.
    const std::string seite =
        "Der Link liefert keinen Kalender, sondern eine Webseite. Ist die Datei für „jeden mit "
        "dem Link“ freigegeben? (Antwort beginnt mit: „";

    // The order of the rows matters: a row without a value tests the link that the row before it
    // stored.
    const struct {
        std::string pfad;
        std::optional<std::string> wert;  // nothing: the field is not posted
        bool ok;
        std::string text;
        // A link that fails its test is stored all the same, and a blank one empties the column.
        std::string gespeichert;  // the column afterwards
    } faelle[] = {
        {ex, "  " + http + "/dropbox.com/0.ics ", true,
         EX + "Kalender erreichbar – 0 Belegungen gefunden.", http + "/dropbox.com/0.ics?dl=1"},
        {ex, http + "/dropbox.com/1.ics", true, EX + "Kalender erreichbar – 1 Belegung gefunden.",
         http + "/dropbox.com/1.ics?dl=1"},
        // not posted: the stored link is tested
        {ex, std::nullopt, true, EX + "Kalender erreichbar – 1 Belegung gefunden.",
         http + "/dropbox.com/1.ics?dl=1"},
        {ex, http + "/umleitung", true, EX + "Kalender erreichbar – 3 Belegungen gefunden.",
         http + "/umleitung"},
        {ex, http + "/seite", false,
         EX + seite + " <html> <body>Bitte anmelden – " + std::string(120 - 34, 'x') + "…“)",
         http + "/seite"},
        {ex, http + "/gross.ics", true, EX + "Kalender erreichbar – 1 Belegung gefunden.",
         http + "/gross.ics"},
        {ex, http + "/spaet.ics", false, EX + seite + std::string(120, 'x') + "…“)",
         http + "/spaet.ics"},
        {ex, http + "/fehlt", false,
         EX + "Nicht erreichbar (The requested URL returned error: 404).", http + "/fehlt"},
        {ex, "file:///etc/hostname", false,
         EX + "Nicht erreichbar (Protocol \"file\" not supported or disabled in libcurl).",
         "file:///etc/hostname"},
        {ex, "WEBCAL://127.0.0.1/x.ics", false,
         EX + "Nicht erreichbar (Protocol \"webcal\" not supported or disabled in libcurl).",
         "WEBCAL://127.0.0.1/x.ics"},
        {ex, "   ", false, EX + "Kein Link eingetragen.", ""},
        // the portal link is stored trimmed, not converted
        {im, " " + http + "/dropbox.com/3.ics ", true,
         IM + "Kalender erreichbar – 3 Belegungen gefunden.", http + "/dropbox.com/3.ics"},
        {im, std::nullopt, true, IM + "Kalender erreichbar – 3 Belegungen gefunden.",
         http + "/dropbox.com/3.ics"},
        {im, "", false, IM + "Kein Link eingetragen.", ""},
    };
    testhilfe::Browser b(oeffentlich_test::umgebung().port());
    // The whole table runs twice, since both forms of the answer must save and judge alike.
    for (const bool mit_kopf : {false, true})
        for (const auto& f : faelle) {
            const bool export_ = f.pfad == ex;
            const std::string feld = "h" + id + (export_ ? "_kalender_link" : "_ical_import_url");
            httplib::Params p;
            if (f.wert) p.emplace(feld, *f.wert);
            // The other kind's field is posted too, so a handler that saved the whole form would
            // leave "anderes" in the column.
            p.emplace("h" + id + (export_ ? "_ical_import_url" : "_kalender_link"), "anderes");
            const Antwort a = posten(b, f.pfad, p, mit_kopf);
            if (mit_kopf) {
                ASSERT_EQ(a.status, 200) << f.text;
                EXPECT_EQ(a.json["ok"], f.ok);
                EXPECT_EQ(a.json["text"], f.text);
                // The link is returned just for a successful export, where the conversion may have
                // changed what was typed. In the other cases it is empty.
                EXPECT_EQ(a.json["link"], f.ok && export_ ? f.gespeichert : "");
            } else {
                ASSERT_EQ(a.status, 302) << f.text;
                EXPECT_EQ(a.ort, "/einstellungen#haus" + id);
                EXPECT_EQ(a.meldungen, (std::vector<std::pair<std::string, std::string>>{
                                           {f.ok ? "ok" : "err", f.text}}));
            }
            const auto row =
                kern::q1("SELECT kalender_link, ical_import_url FROM houses WHERE id=?", {h});
            EXPECT_EQ((*row)[export_ ? 0 : 1].str(), f.gespeichert) << f.text;
        }
    // the other kind's field is never stored
    EXPECT_NE(kern::q1("SELECT kalender_link FROM houses WHERE id=?", {h})->operator[](0).str(),
              "anderes");
}

// An unknown house and an unknown kind both answer 404, with and without the header. The kind is
// matched exactly, so "Export" is unknown.
TEST(LinkTesten, UnbekanntesHausOderArt) {
    oeffentlich_test::leeren();
    const int64_t h = haus("Haus Mond");
    const std::string id = std::to_string(h);
    testhilfe::Browser b(oeffentlich_test::umgebung().port());
    for (const std::string& pfad :
         {"/kalender_link_testen/" + std::to_string(h + 1) + "/export",
          "/kalender_link_testen/" + id + "/Export", "/kalender_link_testen/" + id + "/beide"}) {
        for (const bool mit_kopf : {false, true}) {
            // Fields for the existing and the missing house are both sent, so saving before the
            // address is checked would show in the column read below.
            const Antwort a = posten(b, pfad,
                                     {{"h" + id + "_kalender_link", "https://x.example/k.ics"},
                                      {"h" + std::to_string(h + 1) + "_kalender_link", "x"}},
                                     mit_kopf);
            EXPECT_EQ(a.status, 404) << pfad;
        }
    }
    EXPECT_EQ(kern::q1("SELECT kalender_link FROM houses WHERE id=?", {h})->operator[](0).str(),
              "");
    // only POST
    EXPECT_EQ(b.get("/kalender_link_testen/" + id + "/export").status, 405);
}

TEST(LinkTesten, InDerOberflaechenSprache) {
    oeffentlich_test::leeren();
    httplib::Server server;
    feeds(server);
    oeffentlich_test::Lauf lauf(server);
    const std::string http = "http://127.0.0.1:" + std::to_string(lauf.port);
    const int64_t h = haus("Huis Zon");
    const std::string id = std::to_string(h);
    const struct {
        const char* sprache;
        std::string art, link;
        // Empty where just the beginning is compared, because an excerpt of the page follows it.
        std::string text;
    } faelle[] = {
        {"en", "export", http + "/dropbox.com/1.ics",
         "Huis Zon – Link for the channel manager: Calendar reachable – 1 booking found."},
        {"nl", "import", http + "/dropbox.com/3.ics",
         "Huis Zon – iCal-link van de channelmanager: Agenda bereikbaar – 3 boekingen "
         "gevonden."},
        {"en", "export", "", "Huis Zon – Link for the channel manager: No link entered."},
        {"nl", "export", http + "/fehlt",
         "Huis Zon – Link voor de channelmanager: Niet bereikbaar (The requested URL returned "
         "error: 404)."},
        {"en", "import", http + "/seite", ""},
        {"de", "import", "", "Huis Zon – iCal-Link vom Channelmanager: Kein Link eingetragen."},
    };
    testhilfe::Browser b(oeffentlich_test::umgebung().port());
    for (const auto& f : faelle) {
        // Set before both posts, so the JSON text and the flash message come out in the same
        // language. The transfer error in brackets stays English even in the Dutch row.
        oeffentlich_test::sprache(f.sprache);
        const std::string feld =
            "h" + id + (f.art == "export" ? "_kalender_link" : "_ical_import_url");
        const std::string pfad = "/kalender_link_testen/" + id + "/" + f.art;
        // Posting the same link twice is harmless: the second request stores the same value and
        // tests it again.
        const Antwort j = posten(b, pfad, {{feld, f.link}}, true);
        const Antwort r = posten(b, pfad, {{feld, f.link}}, false);
        // Stops the test here if there is no message, since the next check reads the first one.
        ASSERT_EQ(r.meldungen.size(), 1u);
        // the flash and the JSON text say the same
        EXPECT_EQ(j.json["text"], r.meldungen[0].second);
        if (!f.text.empty()) {
            EXPECT_EQ(j.json["text"], f.text) << f.sprache;
        } else {
            const std::string t = j.json["text"];
            // Searching backwards from position 0 can match at the start alone, so this is a
            // prefix test.
            EXPECT_EQ(t.rfind("Huis Zon – iCal link from the channel manager: The link delivers no "
                              "calendar but a web page.",
                              0),
                      0u)
                << t;
        }
    }
}

}  // namespace
