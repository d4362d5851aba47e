#pragma once
// Real mail servers on loopback for tests: a certificate authority made for the run, a server
// certificate for 127.0.0.1 signed by it, and an aiosmtpd SMTP server that records what
// arrives (tests/hilfe/smtp_server.py).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/platform/process.hpp"
#include "tests/hilfe/pfade.hpp"

namespace testhilfe {

inline std::filesystem::path temp_ordner(const std::string& name) {
    std::string vorlage = (std::filesystem::temp_directory_path() / (name + "_XXXXXX")).string();
    if (!::mkdtemp(vorlage.data())) throw std::runtime_error("mkdtemp");
    return vorlage;
}

inline void sh(const std::string& befehl) {
    if (std::system(befehl.c_str()) != 0) throw std::runtime_error("failed: " + befehl);
}

// ca.pem (to trust), cert.pem + key.pem (the server's, SAN IP:127.0.0.1).
struct TestCa {
    std::filesystem::path ordner = temp_ordner("test_ca");

    TestCa() {
        const std::string o = ordner.string();
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
        std::ofstream(ordner / "ext.cnf") << "subjectAltName=IP:127.0.0.1\n"
                                             "basicConstraints=CA:FALSE\n";
        sh("cd " + o + " && openssl req -x509" + ec +
           "-keyout ca.key -out ca.pem -days 2 -subj '/CN=Tavelund Test CA' 2>/dev/null"
           " && openssl req" +
           ec +
           "-keyout key.pem -out srv.csr -subj '/CN=127.0.0.1' 2>/dev/null"
           " && openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
           " -out cert.pem -days 2 -extfile ext.cnf 2>/dev/null && chmod 644 key.pem");
    }
    ~TestCa() { std::filesystem::remove_all(ordner); }
    std::string ca() const { return (ordner / "ca.pem").string(); }
    // For servers whose certificate the program must trust through TAVELUND_CA_DATEI.
    void vertrauen() const { ::setenv("TAVELUND_CA_DATEI", ca().c_str(), 1); }
};

// One authority for the whole test program, trusted through TAVELUND_CA_DATEI from the first
// call on (every test file of a program shares it, so none replaces another's trust).
inline const TestCa& gemeinsame_ca() {
    static const TestCa ca;
    static const bool vertraut = (ca.vertrauen(), true);
    (void)vertraut;
    return ca;
}

// Waits until `p` exists; fails the test after a minute (a server that never came up).
inline bool warten_auf(const std::filesystem::path& p) {
    for (int i = 0; i < 6000; ++i) {
        if (std::filesystem::exists(p)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "never appeared: " << p;
    return false;
}

// modus: "starttls", "implicit" or "plain" (no STARTTLS). optionen as smtp_server.py takes
// them (user, password, refuse_login, no_auth, refuse_rcpt, stall_data).
struct SmtpServer {
    std::filesystem::path ordner = temp_ordner("smtp");
    std::optional<platform::Child> prozess;
    int port = 0;

    SmtpServer(const TestCa& ca, const std::string& modus,
               const nlohmann::json& optionen = nlohmann::json::object()) {
        std::filesystem::copy_file(ca.ordner / "cert.pem", ordner / "cert.pem");
        std::filesystem::copy_file(ca.ordner / "key.pem", ordner / "key.pem");
        prozess.emplace(platform::spawn(
            {"/usr/bin/python3", std::string(testhilfe::quelle()) + "/tests/hilfe/smtp_server.py",
             ordner.string(), modus, optionen.dump()}));
        if (warten_auf(ordner / "port")) port = std::stoi(lesen_("port"));
    }
    ~SmtpServer() {
        if (prozess) {
            platform::send_signal(prozess->pid(), SIGTERM);
            prozess->wait();
        }
        std::filesystem::remove_all(ordner);
    }

    // Every recorded event, in order.
    std::vector<nlohmann::json> protokoll() const {
        std::vector<nlohmann::json> r;
        // The server may be writing a long line in several pieces: only whole lines count.
        std::string text = lesen_("protokoll.jsonl");
        const size_t ende = text.rfind('\n');
        text.resize(ende == std::string::npos ? 0 : ende + 1);
        std::istringstream in(text);
        for (std::string z; std::getline(in, z);)
            if (!z.empty()) r.push_back(nlohmann::json::parse(z));
        return r;
    }
    // The recorded messages (events with "data"), their raw text decoded.
    std::vector<nlohmann::json> nachrichten() const {
        std::vector<nlohmann::json> r;
        for (auto& e : protokoll())
            if (e.contains("data")) r.push_back(e);
        return r;
    }
    // The recorded logins as "user:password".
    std::vector<std::string> anmeldungen() const {
        std::vector<std::string> r;
        for (auto& e : protokoll())
            if (e.contains("auth"))
                r.push_back(e["auth"][0].get<std::string>() + ":" +
                            e["auth"][1].get<std::string>());
        return r;
    }

  private:
    std::string lesen_(const std::string& name) const {
        std::ifstream in(ordner / name, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

// Runs /usr/bin/python3 `skript` with `eingabe` on standard input; its standard output.
inline std::string python_mit(const std::string& skript, const std::string& eingabe) {
    const auto ordner = temp_ordner("py");
    std::ofstream(ordner / "s.py") << skript;
    std::ofstream(ordner / "in", std::ios::binary) << eingabe;
    const std::string aus = (ordner / "out").string();
    sh("/usr/bin/python3 " + (ordner / "s.py").string() + " < " + (ordner / "in").string() + " > " +
       aus);
    std::ifstream in(aus, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    std::filesystem::remove_all(ordner);
    return ss.str();
}

}  // namespace testhilfe
