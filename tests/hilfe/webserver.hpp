#pragma once
// The program's core on a fresh data folder, optionally served in-process on a loopback port,
// and a small browser for it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "core/app.hpp"
#include "core/einstellungen.hpp"
#include "lib/platform/clock.hpp"
#include "lib/web/server.hpp"
#include "tests/hilfe/pfade.hpp"
#include "tests/hilfe/schluessel.hpp"
#include "tests/hilfe/uhr.hpp"

namespace testhilfe {

// One initialized core per test program; `kennung` names its data folder.
struct KernUmgebung : ::testing::Environment {
    std::filesystem::path daten;
    kern::Registrierungen registrierungen;
    kern::Kern* app_kern = nullptr;

    KernUmgebung(std::string kennung, kern::Registrierungen r)
        : registrierungen(std::move(r)), kennung_(std::move(kennung)) {}

    void SetUp() override {
        daten =
            std::filesystem::temp_directory_path() / (kennung_ + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(daten);
        ::setenv("TAVELUND_DB", (daten / "buchungen.db").c_str(), 1);
        schluesselordner_einstecken();
        app_kern = &kern::initialisieren(registrierungen, testhilfe::quelle());
        // Until setup is saved once every page leads to the setup assistant; the pages under
        // test start on an installation that is set up (its own tests empty the marker).
        if (kern::einstellung(kern::get_settings(), "einrichtung_fertig").empty())
            kern::einstellung_setzen("einrichtung_fertig", "Testumgebung");
    }
    void TearDown() override { std::filesystem::remove_all(daten); }

  private:
    std::string kennung_;
};

// The core's web application served on a free loopback port until the program ends.
struct WebUmgebung : KernUmgebung {
    web::ServerOptions optionen;
    std::unique_ptr<web::Server> server;
    std::thread faden;

    WebUmgebung(std::string kennung, kern::Registrierungen r, web::ServerOptions o = {})
        : KernUmgebung(std::move(kennung), std::move(r)), optionen(o) {}

    void SetUp() override {
        KernUmgebung::SetUp();
        server = std::make_unique<web::Server>(app_kern->app, "127.0.0.1", 0, optionen);
        faden = std::thread([this] { server->serve(); });
    }
    void TearDown() override {
        server->stop();
        faden.join();
        KernUmgebung::TearDown();
    }
    int port() const { return server->port(); }
};

// The served core with "today" pinned to one day for the whole test program.
struct WebUmgebungAm : WebUmgebung {
    int jahr, monat, tag;

    WebUmgebungAm(std::string kennung, kern::Registrierungen r, int j, int m, int t)
        : WebUmgebung(std::move(kennung), std::move(r)), jahr(j), monat(m), tag(t) {}
    void SetUp() override {
        heute_setzen(jahr, monat, tag);
        WebUmgebung::SetUp();
    }
    void TearDown() override {
        WebUmgebung::TearDown();
        platform::set_fixed_now(std::nullopt);
    }
};

// Registers the environment with GoogleTest, which owns it from then on.
template <class U, class... A>
U* anmelden(A&&... args) {
    return static_cast<U*>(::testing::AddGlobalTestEnvironment(new U(std::forward<A>(args)...)));
}

// A browser in small: keeps the session cookie, does not follow redirects by itself.
struct Browser {
    httplib::Client c;
    std::string cookie;

    explicit Browser(int port) : c("127.0.0.1", port) {}

    httplib::Headers kopf(const std::string& referer = "") const {
        httplib::Headers h;
        if (!cookie.empty()) h.emplace("Cookie", cookie);
        if (!referer.empty()) h.emplace("Referer", referer);
        return h;
    }
    void merken(const httplib::Result& r) {
        if (!r) return;
        for (const auto& [k, v] : r->headers)
            if (k == "Set-Cookie" && v.rfind("session=", 0) == 0) cookie = v.substr(0, v.find(';'));
    }
    httplib::Response get(const std::string& pfad) {
        auto r = c.Get(pfad, kopf());
        merken(r);
        return r ? r.value() : httplib::Response{};
    }
    httplib::Response post(const std::string& pfad, const httplib::Params& felder = {},
                           const std::string& referer = "") {
        auto r = c.Post(pfad, kopf(referer), felder);
        merken(r);
        return r ? r.value() : httplib::Response{};
    }
    // The path a redirect leads to, without scheme and host.
    static std::string ort(const httplib::Response& r) {
        std::string o = r.get_header_value("Location");
        const auto p = o.find("://");
        if (p != std::string::npos) o = o.substr(o.find('/', p + 3));
        return o;
    }
};

// The flash messages of a page as "kategorie: text" lines, in order.
inline std::string meldungen(const std::string& seite) {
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

}  // namespace testhilfe
