#include "tests/pricing/seiten/server.hpp"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/app.hpp"
#include "language/filter.hpp"
#include "lib/platform/clock.hpp"
#include "lib/web/server.hpp"
#include "pricing/kaution_routen.hpp"
#include "pricing/zaehler.hpp"

namespace fs = std::filesystem;

namespace seiten {

namespace {

struct Umgebung : ::testing::Environment {
    fs::path daten;
    std::unique_ptr<web::Server> server;
    std::thread faden;

    void SetUp() override {
        std::tm t{};
        t.tm_year = 2025 - 1900;
        t.tm_mon = 5;
        t.tm_mday = 15;
        t.tm_hour = 12;
        t.tm_isdst = -1;
        platform::set_fixed_now(std::chrono::system_clock::from_time_t(std::mktime(&t)));
        daten = fs::temp_directory_path() / ("preise-seiten-" + std::to_string(::getpid()));
        fs::create_directories(daten);
        ::setenv("TAVELUND_DB", (daten / "buchungen.db").c_str(), 1);
        kern::Registrierungen r;
        r.filter = i18n::einrichten_filter;
        r.module.push_back(zaehler::einrichten);
        r.module.push_back(kaution::einrichten);
        kern::Kern& A = kern::initialisieren(r, TAVELUND_QUELLE);
        server = std::make_unique<web::Server>(A.app, "127.0.0.1", 0);
        faden = std::thread([this] { server->serve(); });
    }
    void TearDown() override {
        server->stop();
        faden.join();
        fs::remove_all(daten);
        platform::set_fixed_now(std::nullopt);
    }
};
Umgebung* umgebung = static_cast<Umgebung*>(::testing::AddGlobalTestEnvironment(new Umgebung));

}  // namespace

int port() {
    return umgebung->server->port();
}

void leeren() {
    for (const char* t : {"teilzahlungen", "bookings", "guests", "houses"})
        kern::ex(std::string("DELETE FROM ") + t);
    kern::ex("DELETE FROM sqlite_sequence");
}

std::string meldungen(const std::string& seite) {
    std::string out;
    const std::string anfang = "<div class=\"meldung meldung-";
    for (size_t p = seite.find(anfang); p != std::string::npos; p = seite.find(anfang, p + 1)) {
        const size_t k = p + anfang.size();
        const std::string kat = seite.substr(k, seite.find('"', k) - k);
        const size_t t = seite.find('>', k) + 1;
        out += kat + ": " + seite.substr(t, seite.find("</div>", t) - t) + "\n";
    }
    return out;
}

}  // namespace seiten
