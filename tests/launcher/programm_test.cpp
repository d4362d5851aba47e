#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/hilfe/antwort.hpp"
#include "tests/launcher/testprogramm.hpp"

namespace fs = std::filesystem;

namespace {

using testprogramm::freier_port;

// The real program on free ports with a fresh data folder, in a throw-away program folder
// with its own pointer folder: the checkout and the user's own data stay untouched.
struct Programm : testprogramm::Ordner {
    fs::path daten;
    pid_t pid = -1;

    Programm() {
        daten = pfad / "eigene-daten";
        fs::create_directories(daten);
        pid = starten({{"TAVELUND_DB", (daten / "buchungen.db").string()}}).pid();
        // wait until it answers, or until it has ended without
        bool beendet = false;
        const bool da = testprogramm::warten_bis([&] {
            if (auto r = client().Get("/__lebt"); r && r->body == "tavelund") return true;
            beendet = ::waitpid(pid, nullptr, WNOHANG) == pid;
            return beendet;
        });
        if (beendet) {
            pid = -1;
            ADD_FAILURE() << "program ended before it answered";
        } else if (!da) {
            ADD_FAILURE() << "program did not come up";
        }
    }
    ~Programm() {
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port);
        c.set_connection_timeout(2);
        c.set_read_timeout(20);
        return c;
    }
    // Exit status once the program has ended by itself.
    int ende() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST(Programm, LebenszeichenUndStartzeit) {
    Programm p;
    auto c = p.client();
    auto s1 = c.Get("/__start");
    ASSERT_TRUE(s1);
    EXPECT_EQ(s1->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(s1->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    auto l = c.Get("/__lebt");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->body, "tavelund");
    EXPECT_EQ(l->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(testhilfe::antwort(c.Get("/__start")).body, s1->body);
    EXPECT_EQ(testhilfe::antwort(c.Get("/__beenden")).status, 405);
    EXPECT_EQ(testhilfe::antwort(c.Get("/static/haupt.css")).status, 200);
    EXPECT_EQ(
        testhilfe::antwort(c.Get("/__lebt", {{"Host", "rebind.example:" + std::to_string(p.port)}}))
            .status,
        403);
    EXPECT_EQ(testhilfe::antwort(
                  c.Post("/__beenden", {{"Origin", "http://evil.example"}}, "", "text/plain"))
                  .status,
              403);
    // a fresh data folder leads to the setup assistant until it is saved once
    auto seite = c.Get("/");
    ASSERT_EQ(seite->status, 302);
    EXPECT_EQ(seite->get_header_value("Location"), "/einrichtung");
    EXPECT_EQ(testhilfe::antwort(c.Get("/einrichtung")).status, 200);
    auto fertig =
        c.Post("/einrichtung", "vermieter_name=Ada+Beispiel", "application/x-www-form-urlencoded");
    ASSERT_TRUE(fertig);
    EXPECT_EQ(fertig->status, 302);
    EXPECT_EQ(fertig->get_header_value("Location"), "/");
    // "/" shows the layout with links built for every area
    seite = c.Get("/");
    ASSERT_EQ(seite->status, 200) << seite->body;
    EXPECT_NE(seite->body.find("action=\"/__beenden\""), std::string::npos);
    EXPECT_NE(seite->body.find("href=\"/gaeste\""), std::string::npos);
}

TEST(Programm, BeendenOhneNeustart) {
    // "neustart" only in the body, or empty in the query: a plain end with the page
    for (const char* pfad : {"/__beenden", "/__beenden?neustart="}) {
        Programm p;
        auto r = p.client().Post(pfad, "neustart=1", "application/x-www-form-urlencoded");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_NE(r->body.find("Das Programm wurde beendet."), std::string::npos);
        EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_EQ(p.ende(), 0);
    }
}

TEST(Programm, BeendenMitNeustart) {
    Programm p;
    auto r = p.client().Post("/__beenden?neustart=0", "", "text/plain");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "neustart");
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_FALSE(r->has_header("Cache-Control"));
    EXPECT_EQ(p.ende(), 0);
}

}  // namespace
