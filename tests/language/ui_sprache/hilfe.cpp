/*
 * Sets up the one web server that the interface language tests share, and lets them switch the
 * language and the dictionary folder. The environment is registered during static initialisation,
 * and port and the fixture reach it through umgebung. The fixture points the dictionaries at an
 * empty folder inside the environment's data folder; teardown points them back at the program's
 * own before deleting it.
 */
#include "tests/language/ui_sprache/hilfe.hpp"

#include <fstream>

#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "language/filter.hpp"
#include "language/ui_sprache.hpp"
#include "lib/web/server.hpp"
#include "tests/hilfe/pfade.hpp"
#include "tests/hilfe/webserver.hpp"

namespace fs = std::filesystem;

namespace ui_test {

namespace {

// A plain start page when no module provides one.
void startseite(kern::Kern& A) {
    if (!A.app.is_bound("index"))
        A.app.bind("index", [&A](web::Request&) { return A.app.render("base.html"); });
}

web::ServerOptions mit_wache() {
    web::ServerOptions o;
    o.guard = true;
    return o;
}

testhilfe::WebUmgebung* umgebung = testhilfe::anmelden<testhilfe::WebUmgebung>(
    "ui-sprache",
    kern::Registrierungen{i18n::einrichten_filter, {startseite, ui_sprache::einrichten}},
    mit_wache());

}  // namespace

int port() {
    return umgebung->port();
}

void sprache_setzen(const std::string& l) {
    kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('ui_sprache',?)", {l});
}

fs::path echte_woerterbuecher() {
    return fs::path(testhilfe::quelle()) / "sprachen";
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
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // folder is set again.
    std::ofstream(ordner / name, std::ios::binary) << inhalt;
    ui_sprache::woerterbuch_ordner(ordner);
}

}  // namespace ui_test
