// The tunnel module against the fake agent: start, stop and status as the settings page and
// the launcher use them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "calendar_feeds/tunnel.hpp"
#include "tests/calendar_feeds/oeffentlich/umgebung.hpp"
#include "tests/hilfe/datei.hpp"
#include "tests/hilfe/pfade.hpp"
#include "tests/hilfe/port.hpp"
#include "tests/launcher/testprogramm.hpp"

namespace fs = std::filesystem;
using oeffentlich_test::Agentenordner;

namespace {

const char* const TOKEN = "2geheimerToken_abc";

// Existing values are overwritten, so a later call switches the behaviour for the next start. The
// token put here is the one the agent accepts: under "url" a start with TOKEN succeeds, while
// "falscher-token" ends in ERR_NGROK_105.
void szenario(const std::string& s) {
    ::setenv("NGROK_SZENARIO", s.c_str(), 1);
    ::setenv("FAKE_TOKEN", TOKEN, 1);
}

// An ended child keeps its /proc entry until its parent has waited for it. A false result
// therefore shows that the agent was ended and also reaped.
bool lebt(pid_t pid) {
    return fs::exists("/proc/" + std::to_string(pid));
}

// Launches are recorded in order, the first at index 0. An index past the end gives a null value
// instead of an access out of range.
nlohmann::json aufruf(const Agentenordner& a, size_t i) {
    const auto alle = a.aufrufe();
    return i < alle.size() ? nlohmann::json::parse(alle[i]) : nlohmann::json();
}

// Takes the text from the module's own table, so rewording an explanation needs no change here. A
// code missing from the table gives "?", which makes the comparison fail.
std::string erklaerung(const std::string& code) {
    for (const auto& [c, text] : tunnel::NGROK_FEHLER)
        if (c == code) return text + " (" + code + ")";
    return "?";
}

std::vector<std::string> argv(std::vector<std::string> variante) {
    std::vector<std::string> a = {"http", "127.0.0.1:" + std::to_string(tunnel::ICAL_PORT)};
    a.insert(a.end(), variante.begin(), variante.end());
    for (const char* x : {"--log", "stdout", "--log-format", "logfmt"}) a.push_back(x);
    return a;
}

TEST(Agent, AdresseImLogDerTokenNurInDerUmgebung) {
    Agentenordner a;
    szenario("url");
    // Differs from the 5071 restored at the end, so a port fixed in the module would show up in
    // the argument list.
    tunnel::ICAL_PORT = 5123;
    // A whole pasted command line is accepted as the token; the agent must receive just its last
    // word.
    const auto [ok, text] = tunnel::start("ngrok config add-authtoken " + std::string(TOKEN));
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, "Tunnel läuft: https://zufall-1234.ngrok-free.app");
    const nlohmann::json c = aufruf(a, 0);
    EXPECT_EQ(c["argv"], argv({}));
    EXPECT_EQ(c["token"], TOKEN);
    EXPECT_EQ(fs::path(c["cwd"].get<std::string>()), a.pfad);
    const pid_t pid = c["pid"];
    // Other processes can read a command line through /proc, which is why the token has to travel
    // in the environment.
    EXPECT_EQ(testhilfe::lesen("/proc/" + std::to_string(pid) + "/cmdline").find(TOKEN),
              std::string::npos);
    EXPECT_NE(a.log().find("url=https://zufall-1234.ngrok-free.app"), std::string::npos);
    const tunnel::Status s = tunnel::status();
    EXPECT_TRUE(s.laeuft);
    EXPECT_EQ(s.url, "");  // no local interface in this run
    EXPECT_EQ(s.fehler, "");
    EXPECT_TRUE(s.ngrok_gefunden);
    EXPECT_EQ(tunnel::gefundene_domain(), "zufall-1234.ngrok-free.app");

    // with a domain the agent is asked for exactly that address
    EXPECT_EQ(tunnel::start(TOKEN, " HTTPS://Haus.Example.APP/ ").second,
              "Tunnel läuft: https://haus.example.app");
    EXPECT_FALSE(lebt(pid));
    // Spaces and the trailing slash are gone and the host is in lower case before the address
    // reaches the agent.
    EXPECT_EQ(aufruf(a, 1)["argv"], argv({"--url", "https://haus.example.app"}));

    tunnel::stop();
    EXPECT_FALSE(tunnel::status().laeuft);
    EXPECT_FALSE(lebt(aufruf(a, 1)["pid"]));
    // without an agent, the last address of the log
    EXPECT_EQ(tunnel::gefundene_domain(), "haus.example.app");
    // The port is a global of the test process, so later tests would otherwise inherit 5123.
    tunnel::ICAL_PORT = 5071;
}

TEST(Agent, FehlschlaegeUndIhreErklaerung) {
    const struct {
        const char* szenario;
        std::string token, domain;
        std::string text;
        // Number of launches: 2 where --url is refused and --domain is tried next, 0 where the
        // token is empty after removing spaces and quotes.
        size_t aufrufe;
    } faelle[] = {
        {"ende108", TOKEN, "", erklaerung("ERR_NGROK_108"), 1},
        {"url", "falscher-token", "", erklaerung("ERR_NGROK_105"), 1},
        // a token that the log repeats is not shown
        {"token_zeigen", TOKEN, "", "token *** was revoked", 1},
        {"ohne_flags", TOKEN, "haus.app", "flag provided but not defined: -domain", 2},
        {"url", "  '' ", "haus.app", "Kein ngrok-Authtoken eingetragen.", 0},
    };
    for (const auto& f : faelle) {
        // A fresh folder per case makes the launch count start at zero.
        Agentenordner a;
        szenario(f.szenario);
        const auto [ok, text] = tunnel::start(f.token, f.domain);
        EXPECT_FALSE(ok) << f.szenario;
        EXPECT_EQ(text, f.text) << f.szenario;
        EXPECT_EQ(a.aufrufe().size(), f.aufrufe) << f.szenario;
        const tunnel::Status s = tunnel::status();
        EXPECT_FALSE(s.laeuft);
        // The message of a failed start stays readable in the status until stop clears it.
        EXPECT_EQ(s.fehler, f.text);
        tunnel::stop();
        EXPECT_EQ(tunnel::status().fehler, "");
    }
}

TEST(Agent, UrlAbgelehntDannDomain) {
    Agentenordner a;
    szenario("ohne_url_flag");
    EXPECT_EQ(tunnel::start(TOKEN, "haus.app"),
              std::make_pair(true, std::string("Tunnel läuft: https://haus.app")));
    ASSERT_EQ(a.aufrufe().size(), 2u);
    // The two flags take different forms: --url gets the address with its scheme, --domain the
    // bare host name.
    EXPECT_EQ(aufruf(a, 0)["argv"], argv({"--url", "https://haus.app"}));
    EXPECT_EQ(aufruf(a, 1)["argv"], argv({"--domain", "haus.app"}));
    // the log holds the second attempt only
    EXPECT_EQ(a.log().find("flag provided"), std::string::npos);
    // without a domain there is one attempt without either flag
    EXPECT_TRUE(tunnel::start(TOKEN).first);
    EXPECT_EQ(a.aufrufe().size(), 3u);
    EXPECT_EQ(aufruf(a, 2)["argv"], argv({}));
}

TEST(Agent, OhneAgentProgramm) {
    Agentenordner a(false);
    // the agent is looked for before the token is
    for (const char* token : {TOKEN, ""}) {
        const auto [ok, text] = tunnel::start(token);
        EXPECT_FALSE(ok);
        EXPECT_EQ(
            text,
            "ngrok.exe nicht gefunden – bitte in den Programmordner legen (siehe Anleitung).");
    }
    EXPECT_FALSE(tunnel::status().ngrok_gefunden);
    EXPECT_EQ(tunnel::status().fehler, tunnel::start(TOKEN).second);
    // a folder of that name is no program; "ngrok.exe" comes before "ngrok"; else the path
    fs::create_directory(a.pfad / "ngrok");
    // Holds just as long as the search path offers no ngrok either, because the path is searched
    // next.
    EXPECT_EQ(tunnel::ngrok_pfad(), std::nullopt);
    testhilfe::TempOrdner anderswo;
    fs::copy_file(fs::path(testhilfe::quelle()) / "tests/fixtures/tunnel/ngrok",
                  anderswo.pfad / "ngrok");
    // Copied into a string, since the pointer from getenv may become invalid once setenv changes
    // the variable.
    const std::string alt = ::getenv("PATH");
    ::setenv("PATH", (anderswo.pfad.string() + ":" + alt).c_str(), 1);
    EXPECT_EQ(tunnel::ngrok_pfad(), anderswo.pfad / "ngrok");
    // An empty file is enough: the lookup goes by name and file type, not by content. The
    // temporary stream closes at the end of the statement, so the file exists before the next
    // check.
    std::ofstream(a.pfad / "ngrok.exe") << "";
    EXPECT_EQ(tunnel::ngrok_pfad(), a.pfad / "ngrok.exe");
    ::setenv("PATH", alt.c_str(), 1);
}

TEST(Agent, LeererTokenBeendetDenLaufenden) {
    Agentenordner a;
    szenario("url");
    ASSERT_TRUE(tunnel::start(TOKEN).first);
    const pid_t erster = aufruf(a, 0)["pid"];
    // a new start ends the old agent first
    ASSERT_TRUE(tunnel::start(TOKEN).first);
    const pid_t zweiter = aufruf(a, 1)["pid"];
    EXPECT_FALSE(lebt(erster));
    EXPECT_TRUE(lebt(zweiter));
    // The call fails for lack of a token, yet it still ends the agent that was running.
    EXPECT_EQ(tunnel::start(""),
              std::make_pair(false, std::string("Kein ngrok-Authtoken eingetragen.")));
    EXPECT_FALSE(lebt(zweiter));
    EXPECT_FALSE(tunnel::status().laeuft);
}

TEST(Agent, TerminateIgnoriertWirdNachFuenfSekundenBeendet) {
    Agentenordner a;
    szenario("stur");
    ASSERT_TRUE(tunnel::start(TOKEN).first);
    const pid_t pid = aufruf(a, 0)["pid"];
    const auto t0 = std::chrono::steady_clock::now();
    tunnel::stop();
    // The module waits five seconds before it kills the agent; the bound leaves 100 ms of slack.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(4900));
    EXPECT_FALSE(lebt(pid));
}

TEST(Agent, LaeuftOhneAdresse) {
    // an agent that never writes its address: the wait is shortened, the outcome is the same
    Agentenordner a;
    szenario("still");
    tunnel::WARTEN = 0.02;
    // An agent still alive after the wait counts as started, though the message then has no
    // address.
    EXPECT_EQ(tunnel::start(TOKEN), std::make_pair(true, std::string("Tunnel gestartet")));
    EXPECT_TRUE(tunnel::status().laeuft);
    EXPECT_EQ(tunnel::gefundene_domain(), "");

    // a local interface that does not answer in time gives no address
    ::setenv("FAKE_API_PORT", std::to_string(tunnel::API_PORT).c_str(), 1);
    ::setenv("FAKE_API_LANGSAM", "1", 1);
    EXPECT_EQ(tunnel::start(TOKEN), std::make_pair(true, std::string("Tunnel gestartet")));
    // Whether the agent runs is judged without the interface, so a slow answer costs the address
    // but not the running state.
    const tunnel::Status s = tunnel::status();
    EXPECT_TRUE(s.laeuft);
    EXPECT_EQ(s.url, "");
}

// The wording tells where the address came from: "Tunnel läuft" for the log, "Tunnel gestartet"
// with an address for the local interface asked after the wait.
TEST(Agent, LaeuftOhneAdresseImLogMitSchnittstelle) {
    Agentenordner a;
    szenario("still");
    ::setenv("FAKE_API_PORT", std::to_string(tunnel::API_PORT).c_str(), 1);
    // the whole wait of 15 s, so the interface is surely up at its end
    EXPECT_EQ(
        tunnel::start(TOKEN),
        std::make_pair(true, std::string("Tunnel gestartet: https://zufall-1234.ngrok-free.app")));
    EXPECT_EQ(tunnel::gefundene_domain(), "zufall-1234.ngrok-free.app");
}

TEST(Agent, MehrereAdressenDieLetzteGilt) {
    Agentenordner a;
    szenario("mehrere");
    ::setenv("FAKE_API_PORT", std::to_string(tunnel::API_PORT).c_str(), 1);
    EXPECT_EQ(tunnel::start(TOKEN).second, "Tunnel läuft: https://zweite.ngrok-free.app");
    // The address in the log lets start return early, possibly before the interface answers, so
    // the status is polled.
    EXPECT_TRUE(testprogramm::warten_bis([] { return !tunnel::status().url.empty(); }));
    EXPECT_EQ(tunnel::status().url, "https://zweite.ngrok-free.app");
}

TEST(Agent, LogNichtSchreibbar) {
    Agentenordner a;
    szenario("ende108");
    ASSERT_FALSE(tunnel::start(TOKEN).first);
    // The folder does not exist, so opening the log fails. The launch count of 1 below shows that
    // this happens before an agent is launched.
    tunnel::LOG_ORDNER = a.pfad / "fehlt";
    EXPECT_THROW(tunnel::start(TOKEN), std::system_error);
    // no agent; the error of the attempt before stays
    EXPECT_FALSE(tunnel::status().laeuft);
    EXPECT_EQ(tunnel::status().fehler, erklaerung("ERR_NGROK_108"));
    EXPECT_EQ(a.aufrufe().size(), 1u);
}

}  // namespace
