#pragma once
// The real program in a throw-away program folder: templates copied, static files linked,
// the executable hard-linked beside them, its own data folder, pointer folder and ports.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "lib/platform/process.hpp"
#include "tests/hilfe/datei.hpp"
#include "tests/hilfe/pfade.hpp"
#include "tests/hilfe/port.hpp"
#include "tests/hilfe/sanitizer_log.hpp"
#include "tests/hilfe/testdaten.hpp"

namespace testprogramm {

namespace fs = std::filesystem;

using testhilfe::freier_port;

using testhilfe::lesen;

inline void schreiben(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Only ends a wait for something that never comes (a hung program), well inside ctest's own
// limit and far beyond any start on a loaded machine; no result depends on it.
inline constexpr double HAENGT = 300;

// Waits until `bedingung` holds; false only when it never does.
template <class F>
bool warten_bis(F bedingung, double grenze = HAENGT) {
    const auto ende = std::chrono::steady_clock::now() + std::chrono::duration<double>(grenze);
    while (std::chrono::steady_clock::now() < ende) {
        if (bedingung()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return bedingung();
}

// Waits until `bedingung` holds while the program `lauf` runs: false as soon as it has ended
// without it.
template <class F>
bool warten_solange(platform::Child& lauf, F bedingung) {
    return warten_bis([&] { return bedingung() || !lauf.running(); }) && bedingung();
}

struct Ordner : testhilfe::TempOrdner {
    fs::path base;   // program folder
    fs::path lokal;  // LOCALAPPDATA: pointer file and window profile
    int port = freier_port();
    int ical_port = freier_port();

    Ordner() {
        base = pfad / "programm";
        lokal = pfad / "lokal";
        fs::create_directories(base);
        fs::create_directories(lokal);
        const fs::path quelle = testhilfe::quelle();
        fs::copy(quelle / "templates", base / "templates", fs::copy_options::recursive);
        fs::create_directory_symlink(quelle / "static", base / "static");
        fs::create_directory_symlink(quelle / "sprachen", base / "sprachen");
        std::error_code ec;
        fs::create_hard_link(testhilfe::programm(), base / "tavelund", ec);
        if (ec) fs::copy_file(testhilfe::programm(), base / "tavelund");
    }
    ~Ordner() { testhilfe::sanitizer_log_sichern(log()); }
    Ordner(const Ordner&) = delete;
    Ordner& operator=(const Ordner&) = delete;

    fs::path daten() const { return base / "daten"; }
    fs::path log() const { return base / "tavelund.log"; }
    std::string log_text() const { return lesen(log()); }

    std::map<std::string, std::optional<std::string>> umgebung(bool fenster = false) const {
        std::map<std::string, std::optional<std::string>> e{
            {"LOCALAPPDATA", lokal.string()},
            {"APPDATA", std::nullopt},
            {"HOME", lokal.string()},
            {"TAVELUND_PORT", std::to_string(port)},
            {"TAVELUND_ICAL_PORT", std::to_string(ical_port)},
            {"TAVELUND_DB", std::nullopt},
            {"TAVELUND_BROWSER", std::nullopt},
            {"TAVELUND_BROWSER_ARGS", std::nullopt},
            {"TAVELUND_ANTWORT", std::nullopt},
            {"TAVELUND_ENDE_NACH", std::nullopt},
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
        };
        e["TAVELUND_KEIN_FENSTER"] = fenster ? std::nullopt : std::optional<std::string>("1");
        return e;
    }

    platform::Child starten(std::map<std::string, std::optional<std::string>> extra = {},
                            bool fenster = false) const {
        platform::SpawnOptions o;
        o.cwd = pfad;
        o.env = umgebung(fenster);
        for (auto& [k, v] : extra) o.env[k] = v;
        return platform::spawn({(base / "tavelund").string()}, o);
    }

    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port);
        c.set_connection_timeout(2, 0);
        c.set_read_timeout(10, 0);
        return c;
    }

    bool lebt() const {
        auto c = client();
        auto r = c.Get("/__lebt");
        return r && r->status == 200 && r->body == "tavelund";
    }

    double startzeit() const {
        auto c = client();
        auto r = c.Get("/__start");
        return r ? std::stod(r->body) : 0.0;
    }

    void beenden() const {
        auto c = client();
        c.Post("/__beenden", "", "application/x-www-form-urlencoded");
    }
};

// A started program that is ended (killed) at the latest when the test leaves, also through a
// failed ASSERT, so it never outlives its test holding the test runner's output open.
struct Lauf {
    platform::Child p;
    explicit Lauf(platform::Child c) : p(std::move(c)) {}
    Lauf(const Lauf&) = delete;
    Lauf& operator=(const Lauf&) = delete;
    ~Lauf() {
        if (p.running()) {
            platform::send_signal(p.pid(), SIGKILL);
            p.wait();
        }
    }
};

// Waits for the end of the process and gives its exit status; -1 when it hangs.
inline int ende_abwarten(platform::Child& p) {
    if (!warten_bis([&] { return !p.running(); })) return -1;
    return p.wait();
}

// A stand-in browser: records its arguments and its process id, then stays until ended.
inline fs::path attrappe(const fs::path& ordner) {
    const fs::path skript = ordner / "browser.sh";
    schreiben(skript,
              "#!/bin/sh\n"
              "printf '%s\\n' \"$@\" > \"" +
                  (ordner / "browser-args.txt").string() +
                  "\"\n"
                  "echo $$ > \"" +
                  (ordner / "browser-pid.txt").string() +
                  "\"\n"
                  "while true; do sleep 0.1; done\n");
    fs::permissions(skript, fs::perms::owner_all);
    return skript;
}

}  // namespace testprogramm
