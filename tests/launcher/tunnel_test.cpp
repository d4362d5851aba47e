// The real program starts the tunnel at its start when it is switched on, forwarding the
// calendar port it serves, and no agent outlives the run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "lib/db/sqlite.hpp"
#include "tests/hilfe/pfade.hpp"
#include "tests/launcher/testprogramm.hpp"

namespace {

namespace fs = std::filesystem;
using testprogramm::warten_bis;

TEST(Tunnel, StartBeimProgrammstartUndEndeMitDemProgramm) {
    testprogramm::Ordner o;
    fs::copy_file(fs::path(testhilfe::quelle()) / "tests/fixtures/tunnel/ngrok", o.base / "ngrok");
    fs::create_directories(o.daten());
    {
        // The switch and the token are stored before the start, because the tunnel is to come up
        // without any request.
        sql::Connection c = sql::Connection::open(o.daten() / "buchungen.db");
        c.script("CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT)");
        c.execute("INSERT INTO settings VALUES('tunnel_aktiv', '1')");
        c.execute("INSERT INTO settings VALUES('ngrok_token', 'tok_1')");
        c.commit();
    }
    testprogramm::Lauf p(o.starten({{"NGROK_SZENARIO", "url"}, {"FAKE_TOKEN", "tok_1"}}));
    const std::string zeile =
        "Tunnel: Tunnel läuft: https://zufall-1234.ngrok-free.app – Domain wurde automatisch "
        "eingetragen.";
    ASSERT_TRUE(warten_bis([&] { return o.log_text().find(zeile) != std::string::npos; }))
        << o.log_text();
    // parse accepts exactly one JSON value, so a second recorded call would make it throw and fail
    // the test.
    const auto aufruf = nlohmann::json::parse(testprogramm::lesen(o.base / "aufrufe.jsonl"));
    // The tunnel must lead to the calendar port and not to the port of the program's own pages.
    EXPECT_EQ(aufruf["argv"][1], "127.0.0.1:" + std::to_string(o.ical_port));
    const int pid = aufruf["pid"];
    EXPECT_TRUE(fs::exists("/proc/" + std::to_string(pid)));
    o.beenden();
    EXPECT_EQ(testprogramm::ende_abwarten(p.p), 0);
    // A zombie keeps its /proc entry, so the agent must have been both ended and reaped by now.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
    EXPECT_EQ(o.log_text().find("ERROR"), std::string::npos) << o.log_text();
}

// The agent and the environment are the same as above; only the settings are missing, so no record
// and no log line may appear.
TEST(Tunnel, AusgeschaltetKeinStart) {
    testprogramm::Ordner o;
    fs::copy_file(fs::path(testhilfe::quelle()) / "tests/fixtures/tunnel/ngrok", o.base / "ngrok");
    testprogramm::Lauf p(o.starten({{"NGROK_SZENARIO", "url"}, {"FAKE_TOKEN", "tok_1"}}));
    ASSERT_TRUE(testprogramm::warten_solange(p.p, [&] { return o.lebt(); }));
    o.beenden();
    EXPECT_EQ(testprogramm::ende_abwarten(p.p), 0);
    EXPECT_FALSE(fs::exists(o.base / "aufrufe.jsonl"));
    EXPECT_EQ(o.log_text().find("Tunnel"), std::string::npos) << o.log_text();
}

}  // namespace
