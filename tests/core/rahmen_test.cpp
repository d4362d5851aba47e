/*
 * Tests the web frame around the pages: the route table, the hooks around each request, the two
 * ports, the session key and the start time. Most requests go straight into App::handle; only the
 * port test starts real servers and talks to them over HTTP. The apps and kern::A are global to
 * the test program, so handlers bound in one test stay bound for later ones, and hooks set in a
 * test have to be cleared at its end.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/app.hpp"
#include "core/pfade.hpp"
#include "core/routen.hpp"
#include "launcher/server.hpp"
#include "tests/hilfe/antwort.hpp"
#include "tests/hilfe/webserver.hpp"

namespace fs = std::filesystem;

namespace {

// One initialized core per test program, on a fresh data folder.
testhilfe::KernUmgebung* umgebung =
    testhilfe::anmelden<testhilfe::KernUmgebung>("rahmen", kern::Registrierungen{});

// Runs one request through hooks and routing without a socket. The request carries no headers, so
// tests that depend on Host need the real servers.
web::Response anfrage(const web::App& app, const std::string& methode, const std::string& pfad) {
    web::Request r;
    r.method = methode;
    r.path = pfad;
    return app.handle(r);
}

// Both sides of the route comparison are built with this function, so a difference in the text can
// only come from the rules themselves.
std::string zeile(const std::string& regel, const std::vector<std::string>& methoden,
                  const std::string& endpunkt) {
    std::string m;
    for (const auto& x : methoden) m += (m.empty() ? "" : ",") + x;
    return regel + " " + m + " " + endpunkt + "\n";
}

// The rules an app has registered, as "rule METHODS endpoint", static files left out.
std::string regeln_text(const web::App& app) {
    std::string s;
    for (const auto& r : app.rules().rules())
        if (r.endpoint != "static") s += zeile(r.pattern, r.methods, r.endpoint);
    return s;
}

// The rules of the route table meant for one of the two apps, in table order.
std::string tabelle_text(bool kalender) {
    std::string s;
    for (const kern::Route& r : kern::ROUTEN)
        if (r.kalender == kalender) s += zeile(r.regel, r.methoden, r.endpunkt);
    return s;
}

// Comparing whole texts checks the order of the rules as well as their content, so a rule
// registered twice, left out or moved makes the test fail.
TEST(Rahmen, RoutentabelleVollstaendig) {
    EXPECT_EQ(regeln_text(kern::app), tabelle_text(false));
    EXPECT_EQ(regeln_text(kern::ical_app), tabelle_text(true));
    EXPECT_TRUE(kern::app.rules().has_endpoint("static"));
    EXPECT_FALSE(kern::ical_app.rules().has_endpoint("static"));
    // every endpoint builds a link before its page exists
    EXPECT_EQ(kern::app.url_for("gast", {{"gid", "5"}}), "/gast/5");
    // One endpoint can own several rules, and the given values pick among them: with gid the link
    // is /gast/5, without it /gast/neu. A value that the rule has no place for goes into the query
    // string, as jahr does below.
    EXPECT_EQ(kern::app.url_for("gast"), "/gast/neu");
    EXPECT_EQ(kern::app.url_for("buchung_neu", {{"bid", "7"}}), "/buchung/7/bearbeiten");
    EXPECT_EQ(kern::app.url_for("buchung_neu"), "/buchung/neu");
    EXPECT_EQ(kern::app.url_for("buchungen", {{"jahr", "2025"}}), "/buchungen?jahr=2025");
}

TEST(Rahmen, ZuordnungDerKantenfaelle) {
    struct Fall {
        const char* methode;
        const char* pfad;
        const char* endpunkt;  // "" = 404, "405" = method not allowed
    };
    // These paths fit more than one rule or hang on the method. The fixed uebersicht.pdf wins over
    // the general document rule that takes rechnung.pdf, and /buchung/3/dokument/mail leads to
    // different endpoints for GET and POST. A known path with the wrong method has to give 405,
    // not 404.
    const Fall faelle[] = {
        {"GET", "/buchung/3/uebersicht.pdf", "buchung_pdf"},
        {"GET", "/buchung/3/rechnung.pdf", "dokument_als_pdf"},
        {"GET", "/buchung/3/nachricht/mail", "nachricht"},
        {"POST", "/buchung/3/dokument/mail", "dokument_erstellen"},
        {"GET", "/buchung/3/dokument/mail", "dokument_mail_aus_buchung"},
        {"GET", "/sync", "405"},
        {"GET", "/__beenden", "405"},
        {"GET", "/gast/neu", "gast"},
        {"GET", "/gast/0", "gast"},
        {"GET", "/wasserzeichen/abc.jpg", ""},
        {"GET", "/ical/2/abc.ics", "ical_export"},
        {"HEAD", "/__lebt", "lebenszeichen"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.methode) + " " + f.pfad);
        const auto m = kern::app.rules().match(f.pfad, f.methode);
        if (std::string(f.endpunkt) == "405") {
            EXPECT_EQ(m.status, web::MatchResult::MethodNotAllowed);
        } else if (*f.endpunkt == 0) {
            EXPECT_EQ(m.status, web::MatchResult::NotFound);
        } else {
            // The rule may be read only after a match was found, hence ASSERT instead of EXPECT.
            ASSERT_EQ(m.status, web::MatchResult::Found);
            EXPECT_EQ(m.rule->endpoint, f.endpunkt);
        }
    }
    const auto m = kern::app.rules().match("/buchung/3/dokument/mail", "GET");
    // The middle segment reaches the handler as its second argument, although it looks like a
    // fixed word of the path.
    EXPECT_EQ(m.args[1].text, "dokument");
    EXPECT_EQ(kern::ical_app.rules().match("/ical/2/abc.ics", "GET").rule->endpoint,
              "ical_oeffentlich");
}

TEST(Rahmen, HakenDesKerns) {
    EXPECT_EQ(kern::app.before_hook_names(), std::vector<std::string>{"_update_erkennen"});
    EXPECT_EQ(kern::app.after_hook_names(), std::vector<std::string>{"_nach_aenderung_sichern"});

    int sicherungen = 0, kalender = 0;
    // The lambdas hold references to the two local counters while kern::A outlives the test; this
    // is why the hooks are reset in the last lines.
    kern::A.backup_planen = [&] { ++sicherungen; };
    kern::A.kalender_dateien_schreiben = [&] {
        ++kalender;
        throw std::runtime_error("Kalenderordner fehlt");  // swallowed: the answer stands
    };
    struct Fall {
        const char* methode;
        const char* pfad;
        int status;
        int sicherungen;
    };
    // The last number is the running total, not the count for this one request. A POST adds one
    // even when it ends in 404; GET requests, /einstellungen/backup and paths starting with /__
    // leave it unchanged.
    const Fall faelle[] = {
        {"POST", "/sync", 404, 1},  // unbound rule: still a POST
        {"POST", "/gibtsnicht", 404, 2},
        {"GET", "/sync", 405, 2},
        {"POST", "/einstellungen/backup", 404, 2},
        {"POST", "/__gibtsnicht", 404, 2},
        {"GET", "/gaeste", 404, 2},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.methode) + " " + f.pfad);
        EXPECT_EQ(anfrage(kern::app, f.methode, f.pfad).status, f.status);
        EXPECT_EQ(sicherungen, f.sicherungen);
        // The calendar hook throws on each call, yet its count keeps pace with the backups and the
        // status stays the same.
        EXPECT_EQ(kalender, f.sicherungen);
    }
    // a route that fails with 500 still plans the backup
    kern::app.bind("sync",
                   [](web::Request&) -> web::Response { throw std::runtime_error("kaputt"); });
    EXPECT_EQ(anfrage(kern::app, "POST", "/sync").status, 500);
    EXPECT_EQ(sicherungen, 3);

    // the update check answers pages, never the lifecycle paths
    kern::A.update_erkennen = [](web::Request&) -> std::optional<web::Response> {
        return web::text("Update", 503);
    };
    // An answer from the update check replaces the page. It comes before routing has its say, so
    // even the unknown path below gives 503 instead of 404.
    EXPECT_EQ(anfrage(kern::app, "GET", "/gaeste").status, 503);
    EXPECT_EQ(anfrage(kern::app, "GET", "/gibtsnicht").status, 503);
    EXPECT_EQ(anfrage(kern::app, "GET", "/__lebt").status, 200);
    EXPECT_EQ(anfrage(kern::app, "GET", "/__start").status, 200);
    // the calendar port passes none of the hooks
    EXPECT_EQ(anfrage(kern::ical_app, "GET", "/ical/1/x.ics").status, 404);
    kern::A.update_erkennen = nullptr;
    kern::A.backup_planen = nullptr;
    kern::A.kalender_dateien_schreiben = nullptr;
}

TEST(Rahmen, KalenderportLiefertDenFeedDesWebports) {
    kern::app.bind("ical_export", [](web::Request& r) {
        return web::text("FEED " + std::to_string(r.view_int("hid")) + " " + r.view_str("token") +
                         " " + web::url_for("ical_export", {{"hid", "1"}, {"token", "t"}}));
    });
    // Port 0 asks the system for a free port, so the clients must take the real numbers from
    // port().
    const auto s = starter::server_starten(0, 0);
    httplib::Client web_c("127.0.0.1", s->web->port()), kal_c("127.0.0.1", s->kalender->port());
    const auto a = web_c.Get("/ical/4/abc.ics");
    const auto b = kal_c.Get("/ical/4/abc.ics");
    // A failed connection leaves the httplib result empty, and reading the body would then be
    // invalid.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->body, "FEED 4 abc /ical/1/t.ics");
    // The calendar port runs the handler bound on the web app, so the body matches down to the
    // link built inside it.
    EXPECT_EQ(b->body, a->body);
    EXPECT_EQ(testhilfe::antwort(kal_c.Get("/__lebt")).status, 404);
    // the calendar port is open to the tunnel: no Host check there, but on the web port
    EXPECT_EQ(
        testhilfe::antwort(kal_c.Get("/ical/4/abc.ics", {{"Host", "gast.example.org"}})).status,
        200);
    EXPECT_EQ(
        testhilfe::antwort(web_c.Get("/ical/4/abc.ics", {{"Host", "gast.example.org"}})).status,
        403);
    s->beenden();
}

TEST(Rahmen, SitzungsschluesselBleibtUndIstPrivat) {
    // (other suites of this program move the paths; the data folder of the start stays)
    const fs::path p = umgebung->daten / "sitzungsschluessel";
    ASSERT_TRUE(fs::exists(p));
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    // The second call must return the stored key rather than a fresh one.
    const std::string k1 = kern::sitzungsschluessel(umgebung->daten);
    EXPECT_GE(k1.size(), 16u);
    EXPECT_EQ(kern::sitzungsschluessel(umgebung->daten), k1);
    // a damaged key file gets a new key
    const fs::path anders = umgebung->daten / "anders";
    fs::create_directories(anders);
    // The temporary stream closes at the end of this statement, so the four characters are on disk
    // before the key is read. They are fewer than the 16 expected of a key, which marks the file
    // as damaged.
    std::ofstream(anders / "sitzungsschluessel") << "kurz";
    const std::string k2 = kern::sitzungsschluessel(anders);
    EXPECT_GE(k2.size(), 16u);
    EXPECT_NE(k2, k1);
}

TEST(Rahmen, StartzeitVorDerDatenbankarbeit) {
    EXPECT_GT(kern::STARTZEIT, 1.6e9);
    const auto r = anfrage(kern::app, "GET", "/__start");
    // The text must give back exactly the same double. Default stream output would shorten
    // 1717171717.25 to 1.71717e+09, losing digits and adding an exponent; whole numbers keep their
    // .0.
    EXPECT_EQ(r.body, kern::zahl_text(kern::STARTZEIT));
    EXPECT_EQ(std::stod(r.body), kern::STARTZEIT);
    EXPECT_EQ(r.body.find('e'), std::string::npos);
    EXPECT_EQ(*r.header("Cache-Control"), "no-store");
    EXPECT_EQ(r.content_type, "text/plain; charset=utf-8");
    EXPECT_EQ(kern::zahl_text(1717171717.25), "1717171717.25");
    EXPECT_EQ(kern::zahl_text(5.0), "5.0");
}

}  // namespace
