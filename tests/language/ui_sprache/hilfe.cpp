#include "tests/language/ui_sprache/hilfe.hpp"

#include <unistd.h>

#include <fstream>
#include <memory>
#include <thread>

#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "language/filter.hpp"
#include "language/ui_sprache.hpp"
#include "lib/web/server.hpp"

namespace fs = std::filesystem;

namespace ui_test {

namespace {

struct Umgebung : ::testing::Environment {
    fs::path daten;
    std::unique_ptr<web::Server> server;
    std::thread faden;

    void SetUp() override {
        daten = fs::temp_directory_path() / ("ui-sprache-" + std::to_string(::getpid()));
        fs::create_directories(daten);
        ::setenv("TAVELUND_DB", (daten / "buchungen.db").c_str(), 1);
        kern::Registrierungen r;
        r.filter = i18n::einrichten_filter;
        r.module.push_back([](kern::Kern& A) {
            if (!A.app.is_bound("index"))
                A.app.bind("index", [&A](web::Request&) { return A.app.render("base.html"); });
        });
        r.module.push_back(ui_sprache::einrichten);
        kern::Kern& A = kern::initialisieren(r, TAVELUND_QUELLE);
        web::ServerOptions o;
        o.guard = true;
        server = std::make_unique<web::Server>(A.app, "127.0.0.1", 0, o);
        faden = std::thread([this] { server->serve(); });
    }
    void TearDown() override {
        server->stop();
        faden.join();
        fs::remove_all(daten);
    }
};
Umgebung* umgebung = static_cast<Umgebung*>(::testing::AddGlobalTestEnvironment(new Umgebung));

}  // namespace

int port() {
    return umgebung->server->port();
}

void sprache_setzen(const std::string& l) {
    kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('ui_sprache',?)", {l});
}

fs::path echte_woerterbuecher() {
    return fs::path(TAVELUND_QUELLE) / "sprachen";
}

void EigeneWoerterbuecher::SetUp() {
    ordner = umgebung->daten / "sprachen";
    fs::remove_all(ordner);
    fs::create_directories(ordner);
    ui_sprache::woerterbuch_ordner(ordner);
}

void EigeneWoerterbuecher::TearDown() {
    ui_sprache::woerterbuch_ordner(echte_woerterbuecher());
    fs::remove_all(ordner);
}

void EigeneWoerterbuecher::schreiben(const std::string& name, const std::string& inhalt) {
    std::ofstream(ordner / name, std::ios::binary) << inhalt;
    ui_sprache::woerterbuch_ordner(ordner);
}

}  // namespace ui_test
