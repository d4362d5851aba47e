#pragma once
// The public calendar side on a served core with the interface languages: share links, link
// tests, tunnel buttons, and the fake tunnel agent.
#include <httplib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/hilfe/testdaten.hpp"
#include "tests/hilfe/webserver.hpp"

namespace oeffentlich_test {

testhilfe::WebUmgebung& umgebung();

// Houses, stays and the settings of the tunnel emptied; interface language German.
void leeren();
void sprache(const std::string& l);
int64_t haus(const std::string& name);

// The messages of the last redirect as (category, text), read through the settings page
// that the test binds in place of the real one.
std::vector<std::pair<std::string, std::string>> meldungen(testhilfe::Browser& b);

// An httplib server on a free loopback port for the lifetime of the object.
struct Lauf {
    httplib::Server& s;
    int port;
    std::thread t;
    explicit Lauf(httplib::Server& server);
    ~Lauf();
};

// A key and a self-signed certificate for 127.0.0.1, trusted through TAVELUND_CA_DATEI.
struct TestCa {
    testhilfe::TempOrdner ordner;
    std::string cert, key;
    TestCa();
    ~TestCa();
};

// A folder with the fake agent as "ngrok", made the tunnel module's program folder; the
// module's values come back at the end, and no agent of the folder outlives it.
struct Agentenordner {
    testhilfe::TempOrdner ordner;
    std::filesystem::path pfad;
    explicit Agentenordner(bool mit_agent = true);
    ~Agentenordner();
    // The agent's calls so far: one JSON object per line.
    std::vector<std::string> aufrufe() const;
    std::string log() const;
};

}  // namespace oeffentlich_test
