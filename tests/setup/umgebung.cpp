/*
 * Starts one shared web environment and gives the setup tests short helpers that write straight to
 * its database, so a test can lay down settings and houses in SQL and then look at the effect over
 * HTTP. Form fields gather in a Formular, which a Sitzung posts through a browser bound to the
 * environment's port. The tests share one database, so a test that needs a known start calls
 * leeren() first.
 */
#include "tests/setup/umgebung.hpp"

#include <stdlib.h>

#include "core/datenbank.hpp"
#include "launcher/zusammenbau.hpp"

namespace einrichtung_test {

namespace {

struct Umgebung : testhilfe::WebUmgebungAm {
    Umgebung() : testhilfe::WebUmgebungAm("einrichtung", starter::registrierungen(), 2025, 6, 15) {}
    void SetUp() override {
        testhilfe::WebUmgebungAm::SetUp();
        // the key of the stored passwords lives here, never in the user's own profile
        std::filesystem::create_directories(daten / "profil");
        ::setenv("LOCALAPPDATA", (daten / "profil").c_str(), 1);
    }
};

Umgebung* u = testhilfe::anmelden<Umgebung>();

}  // namespace

testhilfe::WebUmgebung& umgebung() {
    return *u;
}

std::string wert(const std::string& k) {
    const auto r = kern::q1("SELECT value FROM settings WHERE key=?", {k});
    return r ? (*r)[0].str() : "(fehlt)";
}

void setzen(const std::string& k, const std::string& v) {
    kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES(?,?)", {k, v});
}

void loeschen(const std::string& k) {
    kern::ex("DELETE FROM settings WHERE key=?", {k});
}

int64_t haus(const std::string& name) {
    return kern::ex("INSERT INTO houses(name) VALUES(?)", {name});
}

void leeren() {
    // Bookings go before the houses they name by house_id, so the order also holds where foreign
    // keys are enforced.
    for (const char* t : {"saisonpreise", "bookings", "guests", "houses"})
        kern::ex(std::string("DELETE FROM ") + t);
    // Only these three keys are put back here. Another setting that a test writes outlives
    // leeren() and has to be reset or deleted by that test.
    setzen("ui_sprache", "de");
    setzen("einrichtung_fertig", "2025-01-01");
    setzen("portal_name", "Micazu");
}

Formular& Formular::feld(const std::string& name, const std::string& wert) {
    teile.push_back({name, wert, "", ""});
    return *this;
}

Formular& Formular::datei(const std::string& name, const std::string& dateiname,
                          const std::string& inhalt, const std::string& typ) {
    // The multipart item is ordered name, content, file name, type, so the content moves ahead of
    // the file name here.
    teile.push_back({name, inhalt, dateiname, typ});
    return *this;
}

Sitzung::Sitzung() : b(u->port()) {}

httplib::Response Sitzung::senden(const Formular& f, const std::string& pfad) {
    auto r = b.c.Post(pfad, b.kopf(), f.teile);
    b.merken(r);
    // A request that got no answer gives a default Response, so the caller sees a failed status
    // check and not an access to a missing value.
    return r ? r.value() : httplib::Response{};
}

std::string Sitzung::meldungen() {
    return testhilfe::meldungen(b.get("/einstellungen").body);
}

}  // namespace einrichtung_test
