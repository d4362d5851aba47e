/*
 * Serves the core with the calendar feeds and interface languages for the tests in this folder,
 * and supplies the database, certificate and agent setup they share. The environment is registered
 * during static initialisation and reached through umgebung(); a test then calls leeren() to start
 * from known data. Button messages come back through a small JSON page bound as "einstellungen".
 * TestCa and Agentenordner change environment variables and module globals for the whole process
 * and undo this in their destructors, so they belong in a test as local objects.
 */
#include "tests/calendar_feeds/oeffentlich/umgebung.hpp"

#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "calendar_feeds/einrichten.hpp"
#include "calendar_feeds/tunnel.hpp"
#include "core/datenbank.hpp"
#include "language/filter.hpp"
#include "language/ui_sprache.hpp"
#include "lib/platform/process.hpp"
#include "tests/hilfe/datei.hpp"
#include "tests/hilfe/pfade.hpp"
#include "tests/hilfe/port.hpp"

namespace oeffentlich_test {

namespace fs = std::filesystem;

namespace {

// Takes the endpoint name the tunnel buttons redirect to and answers with the flashed messages as
// an array of [category, text] pairs, which meldungen() parses.
void einstellungen_seite(kern::Kern& A) {
    A.app.bind("einstellungen", [](web::Request&) {
        nlohmann::json j = nlohmann::json::array();
        for (const auto& [k, m] : web::get_flashed_messages()) j.push_back({k, m});
        return web::json(j);
    });
}

// The stored token's key lives in the test's data folder, never in the user's own profile.
struct Umgebung : testhilfe::WebUmgebung {
    Umgebung()
        : testhilfe::WebUmgebung(
              "oeffentlich", kern::Registrierungen{i18n::einrichten_filter,
                                                   {kalender_feeds::einrichten, einstellungen_seite,
                                                    ui_sprache::einrichten}}) {}
    void SetUp() override {
        testhilfe::WebUmgebung::SetUp();
        fs::create_directories(daten / "profil");
        ::setenv("LOCALAPPDATA", (daten / "profil").c_str(), 1);
    }
};

// Runs before main, so gtest knows the environment before the first test. Do not call umgebung()
// from a static initialiser in another source file, as the order between files is not defined.
testhilfe::WebUmgebung* u = testhilfe::anmelden<Umgebung>();

}  // namespace

testhilfe::WebUmgebung& umgebung() {
    return *u;
}

void leeren() {
    // The paths are set before the first statement so that the deletes go to the test's own
    // database, even if an earlier test pointed the core elsewhere.
    kern::DATEN_DIR = u->daten;
    kern::DB = u->daten / "buchungen.db";
    for (const char* t : {"bookings", "guests", "houses"})
        kern::ex(std::string("DELETE FROM ") + t);
    // Deletes the rows instead of emptying them, so tests can tell "never stored" from "stored
    // empty". Other settings, such as ical_token, stay.
    kern::ex(
        "DELETE FROM settings WHERE key IN ('ngrok_token','ngrok_domain','tunnel_aktiv',"
        "'kalender_dienst','kalender_ordner')");
    sprache("de");
}

void sprache(const std::string& l) {
    kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('ui_sprache',?)", {l});
}

int64_t haus(const std::string& name) {
    return kern::ex("INSERT INTO houses(name) VALUES(?)", {name});
}

std::vector<std::pair<std::string, std::string>> meldungen(testhilfe::Browser& b) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& m : nlohmann::json::parse(b.get("/einstellungen").body))
        out.emplace_back(m[0], m[1]);
    return out;
}

Lauf::Lauf(httplib::Server& server)
    // the socket listens from the bind on, so requests wait for the loop
    : s(server), port(s.bind_to_any_port("127.0.0.1")), t([this] { s.listen_after_bind(); }) {}

Lauf::~Lauf() {
    // stop() makes the listening loop return; without the join the thread's destructor would end
    // the program.
    s.stop();
    t.join();
}

TestCa::TestCa() {
    cert = (ordner.pfad / "cert.pem").string();
    key = (ordner.pfad / "key.pem").string();
    // Needs the openssl command on the machine. -nodes leaves the key without a passphrase, so a
    // server can load it unattended, and the address is given as an IP alternative name because
    // clients check an IP address against that.
    const std::string befehl = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key +
                               " -out " + cert +
                               " -days 2 -subj /CN=localhost -addext "
                               "subjectAltName=IP:127.0.0.1 2>/dev/null";
    // Throws before the variable is set: the destructor of a half-built object does not run and
    // could not unset it.
    if (std::system(befehl.c_str()) != 0) throw std::runtime_error("openssl fehlgeschlagen");
    ::setenv("TAVELUND_CA_DATEI", cert.c_str(), 1);
}

TestCa::~TestCa() {
    ::unsetenv("TAVELUND_CA_DATEI");
}

Agentenordner::Agentenordner(bool mit_agent) : pfad(ordner.pfad) {
    // Without the copy the folder has no agent, which is how tests provoke the "not found"
    // message. copy_file keeps the file's permissions, so the copy stays executable.
    if (mit_agent)
        fs::copy_file(fs::path(testhilfe::quelle()) / "tests/fixtures/tunnel/ngrok",
                      pfad / "ngrok");
    tunnel::BASE = pfad;
    tunnel::LOG_ORDNER.clear();
    // nothing answers there unless the agent is told to (FAKE_API_PORT)
    tunnel::API_PORT = testhilfe::freier_port();
}

Agentenordner::~Agentenordner() {
    // Stops the agent while BASE still names its folder; the values are reset only afterwards. The
    // environment variables go too, or the next test would inherit this scenario.
    tunnel::stop();
    tunnel::BASE.clear();
    tunnel::LOG_ORDNER.clear();
    tunnel::WARTEN = 0.5;
    tunnel::API_PORT = 4040;
    for (const char* v : {"NGROK_SZENARIO", "FAKE_TOKEN", "FAKE_API_PORT", "FAKE_API_LANGSAM",
                          "FAKE_CERT", "FAKE_KEY"})
        ::unsetenv(v);
    // whatever a failed test left running
    for (const pid_t p : platform::pids_with_cmdline_containing(pfad.string()))
        platform::send_signal(p, SIGKILL);
}

std::vector<std::string> Agentenordner::aufrufe() const {
    std::vector<std::string> out;
    // If the agent was never launched the file is missing, the stream fails to open and the list
    // stays empty.
    std::ifstream in(pfad / "aufrufe.jsonl");
    for (std::string z; std::getline(in, z);) out.push_back(z);
    return out;
}

std::string Agentenordner::log() const {
    return testhilfe::lesen(pfad / "ngrok.log");
}

}  // namespace oeffentlich_test
