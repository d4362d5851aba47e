// The feed through both real servers: the web port and the calendar port.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cctype>
#include <thread>

#include "calendar_feeds/ical_export.hpp"
#include "core/kern.hpp"
#include "lib/web/server.hpp"
#include "tests/calendar_feeds/hilfe.hpp"
#include "tests/hilfe/antwort.hpp"
#include "tests/hilfe/uhr.hpp"

using kalender_test::buchung;
using kalender_test::haus;

namespace {

// Serves the calendar app on a port the system picks, since port 0 asks for a free one. The server
// is declared before the thread because members are built in that order and the thread uses it at
// once.
struct Kalenderport {
    web::Server server{kern::ical_app, "127.0.0.1", 0};
    std::thread faden{[this] { server.serve(); }};
    // stop() has to come before join(), because the thread runs serve() until then. Destroying a
    // thread that was not joined would end the program.
    ~Kalenderport() {
        server.stop();
        faden.join();
    }
};

}  // namespace

TEST(Feed, AufBeidenPorten) {
    kalender_test::leeren();
    testhilfe::Heute heute(2025, 3, 14);
    const int64_t h = haus("Haus am See");
    buchung({h, "2025-04-01", "2025-04-05"});
    // leeren() deletes only the two folder settings, so the token stays in place between tests.
    const std::string token =
        kern::q1("SELECT value FROM settings WHERE key='ical_token'")->operator[](0).str();
    ASSERT_EQ(token.size(), 16u);
    // the token in other letter case
    std::string gedreht = token;
    // Swaps upper and lower case, for the check below that the token is compared exactly.
    for (char& ch : gedreht) ch = std::isupper(ch) ? std::tolower(ch) : std::toupper(ch);
    const std::string pfad = "/ical/" + std::to_string(h) + "/" + token + ".ics";
    Kalenderport kp;
    for (const int port : {kalender_test::umgebung().port(), kp.server.port()}) {
        httplib::Client c("127.0.0.1", port);
        const auto r = c.Get(pfad);
        ASSERT_TRUE(r) << port;
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->get_header_value("Content-Type"), "text/calendar; charset=utf-8");
        EXPECT_EQ(r->get_header_value("Content-Disposition"),
                  "inline; filename=haus" + std::to_string(h) + ".ics");
        // The two texts can only be equal because the clock is pinned; otherwise their stamps
        // could differ.
        EXPECT_EQ(r->body, ical::build_ical(h));
        // a public host through the tunnel is served on the calendar port
        if (port == kp.server.port()) {
            EXPECT_EQ(testhilfe::antwort(c.Get(pfad, {{"Host", "abc.ngrok.app"}})).status, 200);
        }
        // A longer token, a token in other case, an unknown house and a negative id must all give
        // the same 404.
        const std::string falsch[] = {
            "/ical/" + std::to_string(h) + "/" + token + "x.ics",
            "/ical/" + std::to_string(h) + "/" + gedreht + ".ics",
            "/ical/" + std::to_string(h + 100) + "/" + token + ".ics",
            "/ical/-1/" + token + ".ics",
        };
        for (const std::string& p : falsch)
            EXPECT_EQ(testhilfe::antwort(c.Get(p)).status, 404) << port << p;
    }
    httplib::Client c("127.0.0.1", kp.server.port());
    const auto wurzel = c.Get("/");
    ASSERT_TRUE(wurzel);
    EXPECT_EQ(wurzel->status, 200);
    EXPECT_EQ(wurzel->body, "Tavelund-Kalender");
    EXPECT_EQ(wurzel->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    // The calendar port must not offer the pages and static files of the web app.
    for (const char* p : {"/einstellungen", "/gaeste", "/__lebt", "/static/haupt.css"})
        EXPECT_EQ(testhilfe::antwort(c.Get(p)).status, 404) << p;
}
