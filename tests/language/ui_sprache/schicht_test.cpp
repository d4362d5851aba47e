// The layer in the running program: loader and cache across language switches, the
// translation of finished answers, translated flash messages and the switch route.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>

#include "core/kern.hpp"
#include "language/ui_intern.hpp"
#include "language/ui_sprache.hpp"
#include "lib/web/request.hpp"
#include "tests/language/ui_sprache/hilfe.hpp"

namespace {

using Schicht = ui_test::EigeneWoerterbuecher;

// Templates in memory that count their loads; `stand` stands for the file's modification.
struct ZaehlLader : jinja::Loader {
    std::map<std::string, std::string> vorlagen;
    // The count is raised inside the const get_source, hence mutable.
    mutable std::atomic<int> geladen{0};
    std::atomic<int> stand{0};

    jinja::Source get_source(const jinja::Environment&, const std::string& name) const override {
        const auto it = vorlagen.find(name);
        if (it == vorlagen.end()) throw jinja::TemplateNotFound(name);
        // Counted only after the name was found, so a missing template throws without changing the
        // count.
        ++geladen;
        const int v = stand;
        // The source counts as fresh while stand still equals the value read at load time: loaded
        // at 0, it turns stale once stand becomes 1. The lambda holds a bare this, so the loader
        // must outlive each source it handed out.
        return {it->second, name, [this, v] { return stand == v; }};
    }
    std::vector<std::string> list_templates() const override { return {"seite.html"}; }
};

// Drives the loader first directly and then through an environment. The load counts are cumulative
// over the whole test, so the order of the steps matters.
TEST_F(Schicht, LaderUebersetztBeimLadenUndLaedtNachSprachwechsel) {
    schreiben("en.json", R"({"Gäste": "Guests", "Offen": "Open"})");
    schreiben("nl.json", R"x({"Gäste": "Gasten", "Offen": "Open (nl)"})x");
    auto innen = std::make_shared<ZaehlLader>();
    // Holds one German text as plain markup and one as a literal inside an expression, as the
    // loader has to translate both.
    innen->vorlagen["seite.html"] = "<h1>Gäste</h1><p>{{ x or 'Offen' }}</p>";
    const auto lader = std::make_shared<ui_sprache::Lader>(innen);
    jinja::Environment env;
    env.set_loader(lader);
    // With auto reload the environment asks uptodate() before it reuses a cached template. Without
    // it the first compiled language would stay after a switch.
    env.set_auto_reload(true);
    env.add_filter("ui_wert", ui_sprache::ui_wert);

    ui_test::sprache_setzen("de");
    const jinja::Source de = lader->get_source(env, "seite.html");
    // In German the template text passes through unchanged. This direct call is load number 1,
    // which is why the table below starts at 2.
    EXPECT_EQ(de.text, innen->vorlagen["seite.html"]);
    EXPECT_TRUE(de.uptodate());
    ui_test::sprache_setzen("en");
    // stand is still 0 here, so the language switch alone has made the source stale.
    EXPECT_FALSE(de.uptodate());
    EXPECT_EQ(lader->list_templates(), std::vector<std::string>{"seite.html"});

    struct Schritt {
        const char* sprache;
        bool datei_geaendert;
        const char* erwartet;
        int ladungen;
    };
    // Each row builds on the one before: en loads (2), en again comes from the cache (2), nl loads
    // (3), nl with a changed file loads (4), xx falls back to German and loads (5). The empty code
    // gives the same German text and must not load again.
    const std::vector<Schritt> schritte = {
        {"en", false, "<h1>Guests</h1><p>Open</p>", 2},
        {"en", false, "<h1>Guests</h1><p>Open</p>", 2},  // from the cache
        {"nl", false, "<h1>Gasten</h1><p>Open (nl)</p>", 3},
        {"nl", true, "<h1>Gasten</h1><p>Open (nl)</p>", 4},
        {"xx", false, "<h1>Gäste</h1><p>Offen</p>", 5},  // unknown code is German
        {"", false, "<h1>Gäste</h1><p>Offen</p>", 5},
    };
    for (const Schritt& s : schritte) {
        ui_test::sprache_setzen(s.sprache);
        // Raised while the language stays nl, so the reload in that row can only come from the
        // changed file.
        if (s.datei_geaendert) ++innen->stand;
        EXPECT_EQ(env.render("seite.html"), s.erwartet) << s.sprache;
        EXPECT_EQ(innen->geladen, s.ladungen) << s.sprache;
    }
    // The inner loader's exception must reach the caller with its type intact.
    EXPECT_THROW(lader->get_source(env, "fehlt.html"), jinja::TemplateNotFound);
}

// Renders one template in two languages from the same environment and checks, position by
// position, which values are translated and which must stay as they are.
TEST_F(Schicht, WerteImTextWerdenBeimRendernUebersetztFeldwerteNicht) {
    schreiben(
        "en.json",
        R"x({"Gast": "Guest", "Deutsch": "German", "Buchung #{} ({})": "Booking #{} ({})"})x");
    auto innen = std::make_shared<ZaehlLader>();
    // The value of sprache appears as text, in a title and in an input's value. The first two are
    // for reading and become "German"; the third is sent back when the form is submitted and must
    // stay "Deutsch". The macro's text stays German too, although the dictionary has an entry for
    // it.
    innen->vorlagen["seite.html"] =
        "{% macro m() %}Deutsch{% endmacro %}<p>Gast: {{ name }} · {{ sprache }}</p><p title=\"{{ "
        "sprache }}\">{{- zahl -}}</p>"
        "<i>{{ konflikt }}</i><input name=\"s\" value=\"{{ sprache }}\"><b>{{ m() }}</b>";
    jinja::Environment env;
    env.set_loader(std::make_shared<ui_sprache::Lader>(innen));
    env.set_auto_reload(true);
    env.add_filter("ui_wert", ui_sprache::ui_wert);
    // "Anna  Gast" contains the key "Gast", but a value is translated only as a whole, so the name
    // and its double space survive. "Buchung #3 (Anna, 1.–5.7.)" fits the pattern "Buchung #{}
    // ({})" with 3 and "Anna, 1.–5.7.", which move into "Booking #{} ({})". The number 3 has to
    // pass through as well.
    const jinja::Context ctx = {{"name", "Anna  Gast"},
                                {"sprache", "Deutsch"},
                                {"zahl", 3},
                                {"konflikt", "Buchung #3 (Anna, 1.–5.7.)"}};
    ui_test::sprache_setzen("en");
    EXPECT_EQ(
        env.render("seite.html", ctx),
        "<p>Guest: Anna  Gast · German</p><p title=\"German\">3</p>"
        "<i>Booking #3 (Anna, 1.–5.7.)</i><input name=\"s\" value=\"Deutsch\"><b>Deutsch</b>");
    ui_test::sprache_setzen("de");
    EXPECT_EQ(
        env.render("seite.html", ctx),
        "<p>Gast: Anna  Gast · Deutsch</p><p title=\"Deutsch\">3</p>"
        "<i>Buchung #3 (Anna, 1.–5.7.)</i><input name=\"s\" value=\"Deutsch\"><b>Deutsch</b>");
}

// Test views on endpoints of the route table that no module binds in this program.
web::Response deutsch(web::Request&) {
    // One paragraph fits a plain entry, the other the pattern "Gast {} gespeichert" with "Jan";
    // the full stop is outside the pattern and has to reappear after "Guest Jan saved".
    return web::html("<p>Gäste</p><p>Gast Jan gespeichert.</p>");
}

TEST_F(Schicht, NachuebersetzungNurFuerHtmlSeiten) {
    // pieces reach the hook without their final full stop
    schreiben("en.json", R"({"Gäste": "Guests", "Gast {} gespeichert": "Guest {} saved"})");
    auto& app = kern::A.app;
    // The same view serves two endpoints, so a different result for /buchungen and /dokument/7
    // comes from the route and not from the content.
    app.bind("dokument", deutsch);
    app.bind("buchungen", deutsch);
    // The PDF and the JSON below contain a paragraph that would be translated in a page. An
    // unchanged body shows that the kind of answer decides.
    const std::string pdf = "%PDF-1.4\n<p>Gäste</p>\n%%EOF";
    app.bind("agb_pdf",
             [pdf](web::Request&) { return web::bytes(pdf, "application/pdf", "AGB.pdf", false); });
    const std::string json = R"({"t":"<p>Gäste</p>"})";
    app.bind("zahlungen", [](web::Request&) {
        return web::json(nlohmann::ordered_json{{"t", "<p>Gäste</p>"}});
    });
    app.bind("kalender", [](web::Request&) {
        // The byte FF cannot occur in UTF-8. The whole body then stays as it is, including the
        // "Gäste" that has a translation.
        web::Response r = web::html(std::string("<p>Gäste</p><p>\xFF</p>"));
        return r;
    });
    const std::string uebersetzt = "<p>Guests</p><p>Guest Jan saved.</p>";
    const std::string german = "<p>Gäste</p><p>Gast Jan gespeichert.</p>";
    struct Fall {
        const char* sprache;
        const char* pfad;
        std::string erwartet;
    };
    const std::vector<Fall> faelle = {
        {"en", "/buchungen", uebersetzt},
        {"en", "/dokument/7", german},
        {"en", "/agb/de.pdf", pdf},
        {"en", "/zahlungen", json},
        {"en", "/kalender", std::string("<p>Gäste</p><p>\xFF</p>")},  // not UTF-8: as rendered
        {"de", "/buchungen", german},
    };
    for (const Fall& f : faelle) {
        ui_test::sprache_setzen(f.sprache);
        web::Request r;
        r.method = "GET";
        r.path = f.pfad;
        // Handled in the process without a connection; method and path are enough to find the
        // route.
        const web::Response antwort = app.handle(r);
        EXPECT_EQ(antwort.status, 200) << f.pfad;
        EXPECT_EQ(antwort.body, f.erwartet) << f.sprache << " " << f.pfad;
    }
    // an answer without a route is translated as well
    ui_test::sprache_setzen("en");
    web::Request ohne;
    ohne.endpoint = "";
    // Calls the translation directly, since a request passed to the app would be matched against
    // the routes first.
    EXPECT_EQ(ui_sprache::nachuebersetzen(ohne, web::html(german)).body, uebersetzt);
}

// A browser in small that keeps the session cookie.
struct Browser {
    httplib::Client c{"127.0.0.1", ui_test::port()};
    std::string cookie;
    // The headers are taken by value because the cookie is added to them. A failed request returns
    // an empty result and leaves the stored cookie as it was.
    httplib::Result get(const std::string& pfad, httplib::Headers kopf = {}) {
        if (!cookie.empty()) kopf.emplace("Cookie", cookie);
        auto r = c.Get(pfad, kopf);
        if (r && r->has_header("Set-Cookie")) {
            const std::string sc = r->get_header_value("Set-Cookie");
            // Keeps just the name and value: "a=b; Path=/" becomes "a=b". Without a semicolon find
            // gives npos and substr takes the whole text.
            cookie = sc.substr(0, sc.find(';'));
        }
        return r;
    }
};

// Runs against the listening server with one browser for all rows, so the stored language carries
// over from row to row.
TEST(Sprachwahl, SpeichertUndFuehrtNurZurEigenenSeiteZurueck) {
    ui_sprache::woerterbuch_ordner(ui_test::echte_woerterbuecher());
    ui_test::sprache_setzen("de");
    const std::string eigen = "http://127.0.0.1:" + std::to_string(ui_test::port());
    const std::string lokal = "http://localhost:" + std::to_string(ui_test::port());
    struct Fall {
        const char* l;
        std::string referer;
        const char* ziel;
        const char* gespeichert;
    };
    // The unknown code fr still leads back to the page but leaves the nl of the row before. A
    // referer from another host or port leads to "/", while the language is switched all the same.
    // In the row with "@" the own address is only the user part and the host is evil.example, so
    // comparing the beginning of the address is not enough. A path starting with "//" would be
    // read by a browser as another host.
    const std::vector<Fall> faelle = {
        {"en", eigen + "/gaeste?q=a", "/gaeste?q=a", "en"},
        {"nl", lokal + "/suche", "/suche", "nl"},
        {"fr", eigen + "/gaeste", "/gaeste", "nl"},
        {"de", "http://evil.example/x", "/", "de"},
        {"en", "http://127.0.0.1:1/x", "/", "en"},
        {"nl", eigen + "@evil.example/x", "/", "nl"},
        {"de", eigen + "//evil.example/x", "/", "de"},
        {"en", "", "/", "en"},
        // a page address that decodes to a line break stays one header value (this client
        // decodes the Location it receives, as the server decodes the Referer)
        {"de", eigen + "/gaeste?q=%0D%0ASet-Cookie:%20boese=1", "/gaeste?q=\r\nSet-Cookie: boese=1",
         "de"},
        {"en", eigen + "/suche?q=M%C3%BCller%20%E2%82%AC", "/suche?q=Müller €", "en"},
    };
    Browser b;
    for (const Fall& f : faelle) {
        httplib::Headers kopf;
        if (!f.referer.empty()) kopf.emplace("Referer", f.referer);
        // The client does not follow redirects by itself, so the 302 and its Location can be
        // checked.
        const auto r = b.get(std::string("/ui-sprache/") + f.l, kopf);
        ASSERT_TRUE(r) << f.l;
        EXPECT_EQ(r->status, 302) << f.referer;
        std::string ort = r->get_header_value("Location");
        // Accepts a Location with or without the server's own origin; only the part after it is
        // compared.
        if (ort.rfind(eigen, 0) == 0) ort = ort.substr(eigen.size());
        EXPECT_EQ(ort, f.ziel) << f.referer;
        // Had the line break split the header, "boese=1" would arrive as the value of a header of
        // its own. rfind with position 0 tests only the start of each value.
        for (const auto& [k, v] : r->headers) EXPECT_NE(v.rfind("boese", 0), 0u) << k;
        EXPECT_EQ(ui_sprache::aktuell(), f.gespeichert) << f.l;
    }
    // the page follows the switch, cached templates included
    const auto en = b.get("/");
    ASSERT_TRUE(en);
    // The last row left English active, so no further switch is needed before this page.
    EXPECT_NE(en->body.find(">Guests<"), std::string::npos);
    EXPECT_EQ(en->body.find("Gäste"), std::string::npos);
    EXPECT_NE(en->body.find("aria-current=\"true\">EN<"), std::string::npos);
    b.get("/ui-sprache/de");
    const auto de = b.get("/");
    EXPECT_NE(de->body.find(">Gäste<"), std::string::npos);
}

// Covers the path of a message from a view through the session to the next page.
TEST(Sprachwahl, FlashWirdBeimAusgebenUebersetzt) {
    ui_sprache::woerterbuch_ordner(ui_test::echte_woerterbuecher());
    kern::A.app.bind("gaeste", [](web::Request&) {
        kern::flash("Gast gespeichert.", "ok");
        return web::redirect("/");
    });
    struct Fall {
        const char* l;
        const char* meldung;
    };
    for (const Fall& f : {Fall{"nl", "Gast opgeslagen."}, Fall{"en", "Guest saved."},
                          Fall{"de", "Gast gespeichert."}}) {
        ui_test::sprache_setzen(f.l);
        // A new browser for each language starts without a cookie, so no message from the previous
        // round can appear.
        Browser b;
        b.get("/gaeste");
        // The redirect was not followed, so the message is still waiting. Issued under nl, it must
        // show as "Gast opgeslagen." on a page that is rendered in German.
        ui_test::sprache_setzen("de");  // stored as issued, shown in any language
        const auto seite = b.get("/");
        ASSERT_TRUE(seite);
        EXPECT_NE(seite->body.find(std::string(">") + f.meldung + "</div>"), std::string::npos)
            << f.l;
    }
}

}  // namespace
