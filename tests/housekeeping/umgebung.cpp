/*
 * Starts the housekeeping pages on a test server with a fixed date and fills the database for the
 * tests. The environment registers itself when the program loads, and port() reads the server's
 * port from it, so a Browser can only be made once the environment is set up. Tests call leeren()
 * first, then add houses and guests, whose returned ids go into buchung(). The database is shared
 * by all tests in the program, so rows stay until the next leeren().
 */
#include "tests/housekeeping/umgebung.hpp"
#include "tests/hilfe/zeilen.hpp"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "core/app.hpp"
#include "core/einstellungen.hpp"
#include "housekeeping/einrichten.hpp"
#include "language/filter.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"
#include "tests/lib/pdf/pdf_probe.hpp"

namespace hktest {

namespace {

// With the frame's Host/Origin guard, as the program serves its pages.
struct Umgebung : testhilfe::WebUmgebung {
    Umgebung()
        : testhilfe::WebUmgebung(
              "housekeeping",
              kern::Registrierungen{i18n::einrichten_filter, {housekeeping::einrichten}},
              web::ServerOptions{.guard = true}) {}
    void SetUp() override {
        // The date is pinned before the base class sets up, so whatever runs during the start
        // already sees 10 March.
        testhilfe::heute_setzen(2025, 3, 10);
        testhilfe::WebUmgebung::SetUp();
        // the key of the stored passwords lives here, never in the user's own profile
        std::filesystem::create_directories(daten / "profil");
        ::setenv("LOCALAPPDATA", (daten / "profil").c_str(), 1);
    }
    void TearDown() override {
        // The reverse of SetUp: the base class is torn down while the date is still pinned, and
        // only then is the clock released.
        testhilfe::WebUmgebung::TearDown();
        platform::set_fixed_now(std::nullopt);
    }
};
Umgebung* umgebung = testhilfe::anmelden<Umgebung>();

}  // namespace

int port() {
    return umgebung->port();
}

void leeren() {
    auto con = kern::db();
    // Bookings refer to guests and houses by id, so they are deleted first. Clearing
    // sqlite_sequence makes automatically numbered ids start from 1 again.
    con.script(
        "BEGIN; DELETE FROM bookings; DELETE FROM guests; DELETE FROM houses;"
        " DELETE FROM settings; DELETE FROM sqlite_sequence;");
    // Runs on the same connection and before the commit, so other connections never see the tables
    // without their default settings.
    kern::einstellungen_vorbelegen(con);
    con.commit();
}

int64_t haus(const std::string& name, const std::string& farbe) {
    return kern::ex("INSERT INTO houses(name, farbe) VALUES(?,?)", {name, farbe});
}

int64_t gast(const std::string& name, const std::string& telefon, const std::string& email,
             const std::string& land) {
    return kern::ex("INSERT INTO guests(name, telefon, email, land) VALUES(?,?,?,?)",
                    {name, telefon, email, land});
}

int64_t buchung(int64_t hid, int64_t gid, const std::string& an, const std::string& ab,
                const Spalten& weitere) {
    // The defaults and the caller's columns are passed separately, so that a column such as kinder
    // = 2 replaces the 0 instead of being named twice.
    return testhilfe::zeile_anlegen("bookings",
                                    {{"house_id", hid},
                                     {"guest_id", gid},
                                     {"anreise", an},
                                     {"abreise", ab},
                                     {"status", "bestaetigt"},
                                     {"erwachsene", 2},
                                     {"kinder", 0}},
                                    weitere);
}

void einstellen(const std::string& key, const std::string& value) {
    kern::einstellung_setzen(key, value);
}

std::string pdf_text(const std::string& pdf) {
    // Static, so the pattern is compiled once for all calls.
    static const text::Regex leer("\\s+");
    // Uses stripped() rather than strip(), because strip() gives a view and refuses a temporary
    // string like this one.
    return text::stripped(leer.sub(probe::text(pdf), " "));
}

int pdf_seiten(const std::string& pdf) {
    return probe::pages(pdf);
}

}  // namespace hktest
