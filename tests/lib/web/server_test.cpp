/*
 * Runs a real server on a loopback port and talks to it with an HTTP client, so hooks, views,
 * sessions, headers and the guard against foreign pages are checked as a browser would meet them.
 * One fixture, built on first use, serves the tests that go through fx(). Hooks and views leave
 * their names in a trace header, from which the tests read what ran and in which order. Session
 * state travels only in cookies that the tests pass on by hand. The streaming tests also call the
 * application directly, and the last test uses a separate application.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "lib/web/server.hpp"
#include "lib/web/static_files.hpp"
#include "tests/hilfe/antwort.hpp"

namespace fs = std::filesystem;

namespace {

std::string spur(const web::Request& r) {
    return r.header("X-Spur");
}
// Appends a name to the X-Spur header of the request, creating the header on first use. The
// request is the one object that passes through all hooks and the view, so the list grows in call
// order, for example "b1,b2,view,a2,a1,".
void spuren(web::Request& r, const std::string& s) {
    for (auto& [k, v] : r.headers) {
        if (k == "X-Spur") {
            v += s + ",";
            return;
        }
    }
    r.headers.emplace_back("X-Spur", s + ",");
}

// Holds the application, its server, the thread that serves, and a temporary directory. The views
// capture this, so the fixture must outlive the server thread.
struct Fixture {
    fs::path root;
    web::App app{"test"};
    std::unique_ptr<web::Server> server;
    std::thread thread;
    // Holds back the /langsam views until the value is set. The shared future lets many requests
    // wait for the same signal, and it must be declared after the promise because it is
    // initialised from it.
    std::promise<void> freigabe;
    std::shared_future<void> frei{freigabe.get_future().share()};

    Fixture() {
        // The process id keeps test programs that run at the same time out of each other's
        // directory.
        root = fs::temp_directory_path() / ("webtest-" + std::to_string(::getpid()));
        fs::create_directories(root / "static" / "css");
        fs::create_directories(root / "templates");
        std::ofstream(root / "static" / "css" / "a.css") << "body{}";
        // Lies inside the root but outside static, so a path that climbs out of static would find
        // a real file.
        std::ofstream(root / "geheim.txt") << "geheim";
        app.set_root(root);
        app.set_secret_key("0123456789abcdef0123456789abcdef");
        // The page prints what the session tests look for: the waiting messages, a session value,
        // a built address, the endpoint, and a bit of markup that must come out escaped.
        app.jinja().set_loader(
            std::make_shared<jinja::MapLoader>(std::map<std::string, std::string>{
                {"zeigen.html",
                 "{% for k, m in get_flashed_messages(with_categories=true) %}[{{ k }}:{{ m }}]"
                 "{% endfor %}{{ session.wert }}|{{ url_for('zeigen', a=1, _anchor='x') }}|"
                 "{{ request.endpoint }}|{{ '<b>' }}"},
            }));

        // Returning nullopt passes the request on to the next hook and finally to the view.
        app.before_request("eins", [](web::Request& r) -> std::optional<web::Response> {
            spuren(r, "b1");
            return std::nullopt;
        });
        app.before_request("zwei", [](web::Request& r) -> std::optional<web::Response> {
            spuren(r, "b2");
            // A response from a hook replaces the view, but the after hooks still run on it.
            if (r.args.contains("stopp")) return web::text("vom Haken", 403);
            return std::nullopt;
        });
        // After hooks run in reverse order of registration, so a2 comes before a1.
        for (const char* name : {"a1", "a2"}) {
            app.after_request(name, [name](web::Request& r, web::Response res) {
                spuren(r, name);
                // Each hook overwrites the header with the trace so far. The last one to run, a1,
                // therefore leaves the complete list in the answer.
                res.set_header("X-Spur", spur(r));
                return res;
            });
        }
        // not a std::exception, past the frame's own catch blocks
        app.after_request("wurf", [](web::Request& r, web::Response res) {
            // This hook is registered last and so runs first among the after hooks, before a2 and
            // a1.
            if (r.args.contains("wurf")) throw 42;
            return res;
        });
        app.add_rule("/seite", "seite", {"GET"}, [](web::Request& r) {
            spuren(r, "view");
            return web::text("seite");
        });
        app.add_rule("/kaputt", "kaputt", {"GET", "POST"}, [](web::Request& r) -> web::Response {
            spuren(r, "view");
            throw std::runtime_error("absichtlich");
        });
        app.add_rule("/verboten", "verboten", {"GET"},
                     [](web::Request&) -> web::Response { throw web::HttpError(403); });
        // The rule has no view bound to it. The path is known, yet a request for it ends in 404.
        app.add_rule("/ohne", "ohne");
        app.add_rule("/post", "post", {"POST"}, [](web::Request& r) {
            nlohmann::ordered_json j;
            // Sends the parsed request back as JSON, with query and form values under separate
            // keys, so a test can see which source a value came from.
            j["args"] = r.args.getlist("q");
            j["form"] = r.form.getlist("q");
            j["text"] = r.form.get("text").size();
            j["felder"] = r.form.getlist("feld");
            j["body"] = r.body;
            // Each file is reported as field name, file name, size and whether its bytes are the
            // expected ones. The length 10 is given explicitly because the data contains a zero
            // byte, at which a plain C string would end.
            for (const auto& f : r.files)
                j["dateien"].push_back({f.name, f.filename, f.data.size(),
                                        f.data == std::string("a\0b\r\n--x\r\n", 10)});
            return web::json(j);
        });
        app.add_rule("/merken", "merken", {"GET"}, [](web::Request& r) {
            r.session.set("wert", "wert-1");
            web::flash("Gespeichert", "ok");
            // Markup in a message shows whether the page escapes it.
            web::flash("<Fehler>", "err");
            return web::text("ok");
        });
        app.add_rule("/viele", "viele", {"GET"}, [](web::Request& r) {
            // Queues n messages that carry round and index in their text, so a test can tell
            // afterwards which of them survived.
            const int n = std::stoi(r.args.get("n"));
            for (int i = 0; i < n; ++i)
                web::flash("Meldung " + r.args.get("runde") + "." + std::to_string(i) +
                               " mit etwas Text, damit sie Platz braucht",
                           "ok");
            return web::redirect("/zeigen");
        });
        app.add_rule("/kopfzeile", "kopfzeile", {"GET"}, [](web::Request& r) {
            // The same input reaches two headers by different ways, through redirect() and through
            // set_header().
            web::Response res = web::redirect("/ziel?" + r.args.get("v"));
            res.set_header("X-Wert", r.args.get("v"));
            return res;
        });
        app.add_rule("/weiter", "weiter", {"POST"}, [](web::Request& r) {
            web::Response res = web::redirect(r.form.get("ziel"));
            res.set_header("X-Wert", r.form.get("ziel"));
            return res;
        });
        app.add_rule("/zeigen", "zeigen", {"GET"},
                     [this](web::Request&) { return app.render("zeigen.html"); });
        app.add_rule("/langsam", "langsam", {"GET"}, [this](web::Request&) {
            // Blocks the thread that handles the request until the fixture's promise is set; after
            // that the view answers at once.
            frei.wait();
            return web::text("endlich");
        });
        app.add_rule("/zurueck", "zurueck", {"GET"},
                     [](web::Request& r) { return web::redirect(web::referrer_or(r, "/start")); });
        app.add_rule("/schreibt", "schreibt", {"GET"}, [](web::Request& r) {
            spuren(r, "view");
            return web::text("geschrieben");
        });
        // From here on a GET to this endpoint has to pass the same origin checks as a POST.
        app.guard_as_unsafe("schreibt");
        app.add_rule("/datei", "datei", {"GET"}, [](web::Request&) {
            return web::bytes("%PDF", "application/pdf", "Rechnung Müller.pdf", true);
        });

        // A page whose long parts come in pieces: part i holds n rows, each naming the page's
        // own address (the request is current while the pieces are made); "bruch" fails on
        // the second piece.
        app.add_rule("/lang", "lang", {"GET"}, [](web::Request& r) {
            r.session.set("wert", "lang");
            const int n = std::stoi(r.args.get("n"));
            const bool bruch = r.args.contains("bruch");
            // The callback is const and may be copied, so its count of delivered pieces lives
            // behind a shared pointer: all copies then see the same number.
            auto gegeben = std::make_shared<int>(0);
            // The marker "@@" cuts the frame into four fixed texts with three gaps between them.
            // Gap number i is filled with the pieces of part i; the text between the second and
            // third gap is empty.
            return web::streamed_html(
                "<kopf>@@<mitte>@@@@<fuss>", "@@",
                [n, bruch, gegeben](size_t teil) -> std::optional<std::string> {
                    // nullopt ends the current part. The count must go back to 0 first, or the
                    // next part would end before its first piece.
                    if (*gegeben == n) {
                        *gegeben = 0;
                        return std::nullopt;
                    }
                    // With bruch the count goes up inside this condition: the first call makes it
                    // 1 and delivers a piece, the second makes it 2 and throws. The next line
                    // therefore counts only when bruch is off.
                    if (bruch && ++*gegeben == 2) throw std::runtime_error("absichtlich");
                    if (!bruch) ++*gegeben;
                    return "<z" + std::to_string(teil) + " " +
                           web::url_for("lang", {{"n", std::to_string(n)}}) + ">";
                });
        });

        // The guard has to be switched on in the options; the tests for Host, Origin and writing
        // GETs depend on it.
        web::ServerOptions o;
        o.guard = true;
        // Port 0 lets the system choose a free port, which the tests then read from port().
        server = std::make_unique<web::Server>(app, "127.0.0.1", 0, o);
        // serve() occupies its thread until stop() is called, so it can't run on the thread of the
        // tests.
        thread = std::thread([this] { server->serve(); });
    }
    // The order matters: first release views that still wait, then stop the server, then join the
    // thread, and only then remove the files. Destroying a thread that was not joined would end
    // the program.
    ~Fixture() {
        try {
            // set_value() throws if the test for slow requests has already released the views.
            // That is the expected case after a full run, so the exception is swallowed.
            freigabe.set_value();
        } catch (...) {
        }
        server->stop();
        thread.join();
        fs::remove_all(root);
    }
    // Each call gives a new client that neither follows redirects nor stores cookies, so a test
    // sees the 302 itself and hands on cookies explicitly.
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", server->port());
        c.set_read_timeout(20);
        return c;
    }
};

// A function-local static is built on the first call and destroyed at program exit, so the tests
// share one server and one application. State a test leaves behind, such as the released promise,
// stays for those that follow.
Fixture& fx() {
    static Fixture f;
    return f;
}

TEST(Server, HakenReihenfolgeUndFehlerantworten) {
    struct Fall {
        const char* methode;
        const char* pfad;
        int status;
        const char* spur;
    };
    // Unknown paths and wrong methods still pass through both kinds of hook; only the view is
    // missing from their trace. It is also missing for /verboten, which throws before it could
    // leave its name, whereas /kaputt records it first and throws afterwards.
    const Fall faelle[] = {
        {"GET", "/seite", 200, "b1,b2,view,a2,a1,"},
        {"GET", "/seite?stopp=1", 403, "b1,b2,a2,a1,"},
        {"GET", "/gibtsnicht", 404, "b1,b2,a2,a1,"},
        {"GET", "/ohne", 404, "b1,b2,a2,a1,"},
        {"POST", "/seite", 405, "b1,b2,a2,a1,"},
        {"GET", "/kaputt", 500, "b1,b2,view,a2,a1,"},
        {"POST", "/kaputt", 500, "b1,b2,view,a2,a1,"},
        {"GET", "/verboten", 403, "b1,b2,a2,a1,"},
        {"HEAD", "/seite", 200, "b1,b2,view,a2,a1,"},
    };
    auto c = fx().client();
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.methode) + " " + f.pfad);
        httplib::Result r = std::string(f.methode) == "GET"    ? c.Get(f.pfad)
                            : std::string(f.methode) == "HEAD" ? c.Head(f.pfad)
                                                               : c.Post(f.pfad, "", "text/plain");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, f.status);
        EXPECT_EQ(r->get_header_value("X-Spur"), f.spur);
        // HEAD runs the view of the GET rule, as the trace shows, but the answer carries no body.
        if (std::string(f.methode) == "HEAD") {
            EXPECT_EQ(r->body, "");
        }
        if (f.status == 405) {
            // The rule was registered for GET alone; HEAD comes along with it.
            EXPECT_EQ(r->get_header_value("Allow"), "GET, HEAD");
        }
    }
}

// Keeps the part before the first semicolon, so "a=b; HttpOnly" gives "a=b", ready to be sent as a
// Cookie header. Without a Set-Cookie header the result is empty.
std::string cookie_aus(const httplib::Result& r) {
    const std::string sc = r->get_header_value("Set-Cookie");
    return sc.substr(0, sc.find(';'));
}

TEST(Server, AusnahmeAusDerAnwendungGibt500UndDerServerLaeuftWeiter) {
    auto c = fx().client();
    // Several rounds with GET and POST show that the failure costs one answer each time and not a
    // server thread.
    for (int i = 0; i < 3; ++i) {
        const auto r = c.Get("/seite?wurf=1");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 500);
        const auto p = c.Post("/post?wurf=1", "q=1", "application/x-www-form-urlencoded");
        ASSERT_TRUE(p);
        EXPECT_EQ(p->status, 500);
    }
    const auto r = c.Get("/seite");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

TEST(Server, SitzungUndMeldungen) {
    auto c = fx().client();
    auto r1 = c.Get("/merken");
    ASSERT_TRUE(r1);
    const std::string sc = r1->get_header_value("Set-Cookie");
    EXPECT_NE(sc.find("HttpOnly"), std::string::npos);
    EXPECT_NE(sc.find("SameSite=Lax"), std::string::npos);
    EXPECT_EQ(sc.find("Expires"), std::string::npos) << "not permanent";

    // The messages were queued in an earlier request and reach this one only through the cookie.
    auto r2 = c.Get("/zeigen", {{"Cookie", cookie_aus(r1)}});
    ASSERT_TRUE(r2);
    EXPECT_EQ(r2->body,
              "[ok:Gespeichert][err:&lt;Fehler&gt;]wert-1|/zeigen?a=1#x|zeigen|&lt;b&gt;");
    // the messages are gone, the value stays
    auto r3 = c.Get("/zeigen", {{"Cookie", cookie_aus(r2)}});
    EXPECT_EQ(r3->body, "wert-1|/zeigen?a=1#x|zeigen|&lt;b&gt;");

    // a forged or damaged cookie counts as no session
    std::string falsch = cookie_aus(r1);
    // Changes one character of the cookie. The choice between A and B makes sure that it really
    // differs from the one before.
    falsch[10] = falsch[10] == 'A' ? 'B' : 'A';
    auto r4 = c.Get("/zeigen", {{"Cookie", falsch}});
    // The session value prints as empty text, and the page is served normally.
    EXPECT_EQ(r4->body, "|/zeigen?a=1#x|zeigen|&lt;b&gt;");
}

// Flashes that no page shows (the client does not follow the redirects) never push the
// cookie past what browsers keep; the newest survive.
TEST(Server, UngezeigteMeldungenSprengenDasCookieNicht) {
    auto c = fx().client();
    // Starts from a session that already holds wert-1, so the test can see whether making room for
    // messages costs other values.
    std::string cookie = cookie_aus(c.Get("/merken"));
    // Four rounds of 50 messages with more than 50 bytes each come to over 10,000 bytes of text,
    // far beyond what one cookie holds.
    for (int runde = 0; runde < 4; ++runde) {
        auto r = c.Get("/viele?n=50&runde=" + std::to_string(runde), {{"Cookie", cookie}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 302);
        cookie = cookie_aus(r);
        EXPECT_LE(cookie.size(), web::MAX_COOKIE_BYTES) << runde;
        // The lower bound shows that old messages are dropped only as far as needed, and not the
        // whole list.
        EXPECT_GT(cookie.size(), 3000u) << runde;
    }
    auto seite = c.Get("/zeigen", {{"Cookie", cookie}});
    ASSERT_TRUE(seite);
    // Round 3, message 49 is the last one queued and must still be there; those of round 0 are the
    // oldest and must be gone.
    EXPECT_NE(seite->body.find("[ok:Meldung 3.49 mit"), std::string::npos);
    EXPECT_EQ(seite->body.find("Meldung 0."), std::string::npos);
    EXPECT_NE(seite->body.find("wert-1"), std::string::npos) << "other session values stay";
}

// Whatever a route puts into a header, a line break never starts a header of its own.
TEST(Server, KopfwerteOhneSteuerzeichen) {
    auto c = fx().client();
    // The value decodes to a carriage return, line feeds and a tab between ordinary text. These
    // control characters are dropped and the rest closes up into a single value.
    auto r = c.Get("/kopfzeile?v=a%0D%0ASet-Cookie:%20boese=1%0A%09x");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 302);
    EXPECT_EQ(r->get_header_value("X-Wert"), "aSet-Cookie: boese=1x");
    EXPECT_EQ(r->get_header_value("Location"), "/ziel?aSet-Cookie: boese=1x");
    // If the line had been split, a header with a value starting with "boese" would turn up in the
    // list. rfind with position 0 tests just the start of the value.
    for (const auto& [k, v] : r->headers) EXPECT_NE(v.rfind("boese", 0), 0u) << k;
}

// No answer header grows with the input: a long target loses its query, then its path; an
// echoed value and a file name are cut.
TEST(Server, KeinAntwortkopfWaechstMitDerEingabe) {
    const std::string lang(100000, 'x');
    const std::string ue = "\u00fc";
    // Shortening goes step by step. An overlong query or fragment is dropped and the path stays;
    // an overlong path leaves the root of the same host; an overlong host leaves just "/". A
    // target of about 1900 bytes is still within the limit and passes unchanged.
    const std::pair<std::string, std::string> faelle[] = {
        {"/ziel?gruppe=" + lang + "#" + lang, "/ziel"},
        {"/ziel#" + lang, "/ziel"},
        {"/" + lang + "?a=1", "/"},
        {"http://127.0.0.1:5000/" + lang, "http://127.0.0.1:5000/"},
        {"http://" + lang + "/a", "/"},
        {"/ziel?a=" + std::string(1900, 'y'), "/ziel?a=" + std::string(1900, 'y')},
    };
    auto c = fx().client();
    for (const auto& [ziel, erwartet] : faelle) {
        auto r = c.Post("/weiter", httplib::Params{{"ziel", ziel}});
        ASSERT_TRUE(r) << erwartet;
        EXPECT_EQ(r->status, 302);
        EXPECT_EQ(r->get_header_value("Location"), erwartet);
        size_t kopf = 0;
        // The 2 stands for the colon and blank between name and value, so kopf is the length of
        // the longest header line. The 16 bytes on top of the limit leave room for the name.
        for (const auto& [k, v] : r->headers) kopf = std::max(kopf, k.size() + 2 + v.size());
        EXPECT_LE(kopf, web::MAX_HEADER_VALUE + 16) << erwartet;
    }
    // an echoed value is cut at a character boundary
    auto r = c.Post("/weiter", httplib::Params{{"ziel", "/" + std::string(3000, 'a') + ue}});
    EXPECT_EQ(r->get_header_value("X-Wert").size(), web::MAX_HEADER_VALUE);
    // The slash takes one byte and each ü two, so a whole number of characters always has an odd
    // length. The limit falls inside a ü, and the cut steps back one byte to keep that character
    // from being halved.
    r = c.Post("/weiter", httplib::Params{{"ziel", "/" + [&] {
                                               std::string s;
                                               for (int i = 0; i < 2000; ++i) s += ue;
                                               return s;
                                           }()}});
    EXPECT_EQ(r->get_header_value("X-Wert").size(), web::MAX_HEADER_VALUE - 1);
    std::string name;
    for (int i = 0; i < 1000; ++i) name += "M" + ue + "ller ";
    // The long name must fit the limit in both of its spellings, plain and percent-encoded, and
    // each has to keep the ending .pdf.
    const std::string cd = web::content_disposition(name + ".pdf", true);
    EXPECT_LE(cd.size(), web::MAX_HEADER_VALUE);
    EXPECT_THAT(cd, ::testing::EndsWith(".pdf"));
    EXPECT_THAT(cd, ::testing::HasSubstr(".pdf\"; filename*=UTF-8''M%C3%BCller%20"));
}

// Bytes that are no UTF-8 reach no handler: they read as U+FFFD, as Python decodes them.
TEST(Server, FormularUndAbfrageAlsUtf8) {
    auto c = fx().client();
    // A lone FC byte and a cut-off C3 become one U+FFFD each, while correct sequences next to them
    // stay as they are. Query and form are checked separately because they arrive by different
    // ways.
    auto r = c.Post("/post?q=%FC&q=%C3%BC", "q=%C3&q=M%FCller&q=%E2%82%AC",
                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    const auto j = nlohmann::json::parse(r->body);
    EXPECT_EQ(j["args"], nlohmann::json({"\uFFFD", "\u00FC"}));
    EXPECT_EQ(j["form"], nlohmann::json({"\uFFFD", "M\uFFFDller", "\u20AC"}));
    // Multipart fields carry raw bytes without percent-encoding, so the repair has to work there
    // too: FF and FE give one replacement each.
    httplib::MultipartFormDataItems teile{{"q", "\xFF\xFEx", "", ""}};
    auto m = c.Post("/post", teile);
    ASSERT_TRUE(m);
    EXPECT_EQ(nlohmann::json::parse(m->body)["form"], nlohmann::json({"\uFFFD\uFFFDx"}));
}

TEST(Server, SchutzGegenFremdeSeiten) {
    const int p = fx().server->port();
    const std::string eigen = "127.0.0.1:" + std::to_string(p);
    struct Fall {
        const char* methode;
        httplib::Headers kopf;
        int status;
    };
    // The Host header is checked for GET as well and has to name a loopback address together with
    // the right port. Origin, Referer and Sec-Fetch-Site count only for writing requests, so the
    // last row passes. The own address followed by ".evil.example" shows that comparing the
    // beginning is not enough. A POST without any of these headers is accepted, as programs other
    // than browsers send it.
    const Fall faelle[] = {
        {"POST", {}, 200},
        {"POST", {{"Host", "localhost:" + std::to_string(p)}}, 200},
        {"POST", {{"Host", "[::1]:" + std::to_string(p)}}, 200},
        {"GET", {{"Host", "evil.example:" + std::to_string(p)}}, 403},
        {"GET", {{"Host", "127.0.0.1:1"}}, 403},
        {"GET", {{"Host", "127.0.0.1"}}, 403},
        {"POST", {{"Origin", "http://" + eigen}}, 200},
        {"POST", {{"Origin", "http://localhost:" + std::to_string(p)}}, 200},
        {"POST", {{"Origin", "null"}}, 403},
        {"POST", {{"Origin", "http://evil.example"}}, 403},
        {"POST", {{"Origin", "http://" + eigen + ".evil.example"}}, 403},
        {"POST", {{"Sec-Fetch-Site", "cross-site"}}, 403},
        {"POST", {{"Sec-Fetch-Site", "same-site"}}, 403},
        {"POST", {{"Sec-Fetch-Site", "same-origin"}}, 200},
        {"POST", {{"Referer", "http://evil.example/x"}}, 403},
        {"POST", {{"Referer", "http://" + eigen + "/gaeste"}}, 200},
        {"GET", {{"Origin", "http://evil.example"}}, 200},
    };
    auto c = fx().client();
    for (const Fall& f : faelle) {
        // An empty header list has no first element, so it needs its own branch before begin() is
        // dereferenced.
        const std::string k =
            f.kopf.empty() ? "" : f.kopf.begin()->first + ": " + f.kopf.begin()->second;
        SCOPED_TRACE(std::string(f.methode) + " " + k);
        auto r = std::string(f.methode) == "GET"
                     ? c.Get("/seite", f.kopf)
                     : c.Post("/post", f.kopf, "q=1", "application/x-www-form-urlencoded");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, f.status);
    }
}

TEST(Server, SchreibendesGetWieEinPost) {
    const int p = fx().server->port();
    struct Fall {
        httplib::Headers kopf;
        int status;
    };
    // "none" means that the user opened the address directly, for instance from a bookmark, and is
    // accepted like a request from the own pages.
    const Fall faelle[] = {
        {{}, 200},
        {{{"Sec-Fetch-Site", "none"}}, 200},
        {{{"Sec-Fetch-Site", "same-origin"}}, 200},
        {{{"Referer", "http://127.0.0.1:" + std::to_string(p) + "/seite"}}, 200},
        {{{"Sec-Fetch-Site", "cross-site"}}, 403},
        {{{"Referer", "http://evil.example/x"}}, 403},
        {{{"Origin", "http://evil.example"}}, 403},
    };
    auto c = fx().client();
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.kopf.empty() ? "" : f.kopf.begin()->first + ": " + f.kopf.begin()->second);
        const auto r = c.Get("/schreibt", f.kopf);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, f.status);
        // refused before the hooks and the view run
        const std::string spur = r->get_header_value("X-Spur");
        // Both names must be in the trace for status 200 and missing otherwise. An empty trace
        // thus proves that the refusal came before any code of the application ran.
        EXPECT_EQ(spur.find("b1") != std::string::npos, f.status == 200) << spur;
        EXPECT_EQ(spur.find("view") != std::string::npos, f.status == 200) << spur;
    }
    // the same header on an ordinary GET is no reason to refuse it
    EXPECT_EQ(testhilfe::antwort(c.Get("/seite", {{"Sec-Fetch-Site", "cross-site"}})).status, 200);
    EXPECT_THROW(fx().app.guard_as_unsafe("gibt_es_nicht"), std::exception);
}

TEST(Server, GrosseFormulareUndUploads) {
    auto c = fx().client();
    const std::string text(20000, 'x');
    // q appears in the address and in the body; the two must not be mixed, so args holds one value
    // and form the other two.
    auto r = c.Post("/post?q=aus-der-adresse",
                    "q=1&q=2&text=" + text + "&leer=", "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    auto j = nlohmann::json::parse(r->body);
    EXPECT_EQ(j["args"], nlohmann::json({"aus-der-adresse"}));
    EXPECT_EQ(j["form"], nlohmann::json({"1", "2"}));
    EXPECT_EQ(j["text"], 20000);

    // The parts differ in how they are sorted: feld has neither file name nor content type and
    // becomes a form value. leer has no file name either, but states a content type, and is
    // expected among the files.
    httplib::MultipartFormDataItems teile = {
        {"feld", "eins", "", ""},
        {"datei", std::string("a\0b\r\n--x\r\n", 10), "b.bin", "application/octet-stream"},
        {"feld", "zwei ä", "", ""},
        {"leer", "", "", "application/octet-stream"},
    };
    auto m = c.Post("/post?q=3", teile);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->status, 200) << m->body;
    j = nlohmann::json::parse(m->body);
    EXPECT_EQ(j["felder"], nlohmann::json({"eins", "zwei ä"}));
    EXPECT_EQ(j["args"], nlohmann::json({"3"}));
    // The size 10 and the true value show that the zero byte and the line that looks like a
    // boundary came through unchanged.
    EXPECT_EQ(j["dateien"][0], nlohmann::json({"datei", "b.bin", 10, true}));
    EXPECT_EQ(j["dateien"][1][0], "leer");

    // A body that is no form is handed to the view as it was sent.
    auto roh = c.Post("/post", "{\"a\":1}", "application/json");
    EXPECT_EQ(nlohmann::json::parse(roh->body)["body"], "{\"a\":1}");
}

TEST(Server, LangsameAnfragenHaltenAndereNichtAuf) {
    // Twelve requests are held inside their views while a further one is sent. It can only be
    // answered if waiting views do not use up the threads that handle requests.
    auto& f = fx();
    std::vector<std::future<int>> langsam;
    for (int i = 0; i < 12; ++i) {
        // launch::async forces a thread per request. Without it the call could be put off until
        // get(), and nothing would be waiting yet.
        langsam.push_back(std::async(std::launch::async, [&f] {
            auto c = f.client();
            auto r = c.Get("/langsam");
            return r ? r->status : -1;
        }));
    }
    auto c = f.client();
    auto r = c.Get("/seite");  // answered while twelve requests still wait
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // One signal wakes all the waiting views. The promise can be set only once, which is why the
    // fixture's destructor expects an exception.
    f.freigabe.set_value();
    for (auto& l : langsam) EXPECT_EQ(l.get(), 200);
}

TEST(Server, StatischeDateienUndDownloads) {
    auto c = fx().client();
    auto r = c.Get("/static/css/a.css");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "body{}");
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/css; charset=utf-8");
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-cache");
    // Sending the ETag back unchanged says that the client's copy is current, so the server
    // answers 304.
    auto r304 = c.Get("/static/css/a.css", {{"If-None-Match", r->get_header_value("ETag")}});
    EXPECT_EQ(r304->status, 304);
    // Plain and encoded climbs, a directory and a missing file give the same 404, so the answer
    // does not reveal that geheim.txt exists.
    for (const char* p : {"/static/../geheim.txt", "/static/%2e%2e/geheim.txt",
                          "/static/css/../../geheim.txt", "/static/css", "/static/fehlt.css"}) {
        EXPECT_EQ(testhilfe::antwort(c.Get(p)).status, 404) << p;
    }
    // Refused is not just what leaves the base directory: backslashes, empty segments and "./" are
    // turned down too, even where the result would stay inside.
    for (const char* p : {"../a", "a/../../b", "/etc/passwd", "a\\b", "a//b", "./a"}) {
        EXPECT_FALSE(web::safe_join("/srv", p)) << p;
    }
    // (cpp-httplib's client decodes header values, so the value is checked at the source)
    EXPECT_EQ(web::content_disposition("Rechnung Müller.pdf", true),
              "attachment; filename=\"Rechnung Muller.pdf\"; "
              "filename*=UTF-8''Rechnung%20M%C3%BCller.pdf");
    EXPECT_EQ(
        web::content_disposition("Buchungsbestätigung_R-2025-004_Reisebüro_Nord_GmbH.pdf", false),
        "inline; filename=\"Buchungsbestatigung_R-2025-004_Reiseburo_Nord_GmbH.pdf\"; "
        "filename*=UTF-8''Buchungsbest%C3%A4tigung_R-2025-004_Reiseb%C3%BCro_Nord_GmbH.pdf");
    // Characters without an ASCII base letter disappear, as ß and € do here, while ½ breaks up
    // into the digits 1 and 2.
    EXPECT_THAT(web::content_disposition("Straße ½ €.pdf", true),
                ::testing::StartsWith("attachment; filename=\"Strae 12 .pdf\"; filename*="));
    // A quotation mark would end the quoted name early, so it becomes an underscore there and %22
    // in the encoded form.
    EXPECT_EQ(web::content_disposition("a\"b.pdf", false),
              "inline; filename=\"a_b.pdf\"; filename*=UTF-8''a%22b.pdf");
    // A name that is already plain ASCII needs no second spelling.
    EXPECT_EQ(web::content_disposition("plan.pdf", false), "inline; filename=\"plan.pdf\"");
    auto d = c.Get("/datei");
    EXPECT_EQ(d->get_header_value("Content-Type"), "application/pdf");
    EXPECT_EQ(d->body, "%PDF");
}

TEST(Server, ZurueckNurZurEigenenAdresse) {
    const std::string eigen = "http://127.0.0.1:" + std::to_string(fx().server->port());
    // Only the path and query of the own address are taken over. In the third row the own address
    // is mere user information before the "@", and the real host follows it. In the fourth the
    // remaining path would start with "//", which browsers read as another host. A missing Referer
    // leads to the fallback.
    const std::pair<std::string, std::string> faelle[] = {
        {eigen + "/gaeste?x=1", "/gaeste?x=1"},
        {"http://evil.example/", "/start"},
        {eigen + "@evil.example/", "/start"},
        {eigen + "//evil.example/", "/start"},
        {"", "/start"},
    };
    auto c = fx().client();
    for (const auto& [ref, ziel] : faelle) {
        httplib::Headers h;
        if (!ref.empty()) h.emplace("Referer", ref);
        auto r = c.Get("/zurueck", h);
        EXPECT_EQ(r->get_header_value("Location"), ziel) << ref;
    }
}

TEST(Server, BelegterPortMeldetFehler) {
    // The fixture's server already holds this port. The error comes from the constructor, so a
    // caller learns of it before serve() is started.
    EXPECT_THROW(web::Server(fx().app, "127.0.0.1", fx().server->port()), std::system_error);
}

}  // namespace

TEST(Server, LangeSeiteKommtInStueckenUndGanz) {
    // enough pieces for several writes, and none at all
    for (const int n : {0, 1, 3, 5000}) {
        SCOPED_TRACE(n);
        const std::string arg = std::to_string(n);
        std::string teile[3];
        // Builds the expected page independently of the server: part t consists of n equal rows,
        // and with n = 0 only the four fixed texts remain.
        for (int t = 0; t < 3; ++t)
            for (int i = 0; i < n; ++i)
                teile[t] += "<z" + std::to_string(t) + " /lang?n=" + arg + ">";
        const std::string erwartet =
            "<kopf>" + teile[0] + "<mitte>" + teile[1] + teile[2] + "<fuss>";
        auto c = fx().client();
        const auto r = c.Get("/lang?n=" + arg);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body, erwartet);
        // The total length is unknown when the headers go out, so the body is sent in chunks.
        EXPECT_EQ(r->get_header_value("Transfer-Encoding"), "chunked");
        EXPECT_NE(r->get_header_value("Set-Cookie"), "") << "the session is saved before";
        // There is no "view" in this trace because the view of /lang does not record itself; the
        // hooks run before the first piece is made.
        EXPECT_EQ(r->get_header_value("X-Spur"), "b1,b2,a2,a1,");
        // handled without a server, the answer is whole
        web::Request req;
        req.method = "GET";
        req.path = "/lang";
        req.args.add("n", arg);
        // Called directly, the application collects the pieces into the body itself, and an empty
        // rest shows that nothing is left to be sent.
        const web::Response whole = fx().app.handle(req);
        EXPECT_EQ(whole.body, erwartet);
        EXPECT_FALSE(whole.rest);
    }
}

TEST(Server, FehlerMittenInDerLangenSeiteBrichtSieAb) {
    auto c = fx().client();
    // The second piece of the first part throws, by which time the headers may already be on their
    // way.
    const auto r = c.Get("/lang?n=3&bruch=1");
    // the status was sent with the first piece: only a cut answer can tell the failure
    EXPECT_FALSE(r && r->body.find("<fuss>") != std::string::npos);
    const auto weiter = c.Get("/seite");
    ASSERT_TRUE(weiter);
    EXPECT_EQ(weiter->status, 200);
    web::Request req;
    req.method = "GET";
    req.path = "/lang";
    req.args.add("n", "3");
    req.args.add("bruch", "1");
    // Without a server the pieces are made before the answer is returned, so the failure can still
    // turn into a proper 500.
    EXPECT_EQ(fx().app.handle(req).status, 500);
}

TEST(App, EingefroreneAnwendungNimmtNichtsMehrAuf) {
    web::App app("eingefroren");
    // The rule is entered without a view, which bind() supplies by endpoint name. Both have to
    // happen before freeze().
    app.add_rule("/a", "a");
    app.bind("a", [](web::Request&) { return web::text("a"); });
    app.freeze();
    // Each entry tries one kind of change. They are wrapped as functions so that the loop can run
    // them one by one and expect the same exception from all.
    const std::function<void()> spaet[] = {
        [&] { app.add_rule("/b", "b"); },
        [&] { app.bind("a", [](web::Request&) { return web::text("neu"); }); },
        [&] { app.before_request("h", [](web::Request&) { return std::nullopt; }); },
        [&] { app.after_request("h", [](web::Request&, web::Response r) { return r; }); },
        [&] { app.add_filter("f", {}); },
        [&] { app.add_global("g", jinja::Value()); },
        [&] { app.add_context_processor([] { return jinja::Context(); }); },
        [&] { app.set_error_logger({}); },
        [&] { app.guard_as_unsafe("a"); },
    };
    for (const auto& f : spaet) EXPECT_THROW(f(), std::logic_error);
    web::Request r;
    r.method = "GET";
    r.path = "/a";
    // The refused bind() for the same endpoint must leave no trace: the answer is still "a" and
    // not "neu".
    EXPECT_EQ(app.handle(r).body, "a");
}
