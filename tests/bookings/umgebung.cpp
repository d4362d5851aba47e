#include "tests/bookings/umgebung.hpp"

#include "bookings/einrichten.hpp"
#include "core/app.hpp"
#include "core/einstellungen.hpp"
#include "language/filter.hpp"
#include "lib/platform/clock.hpp"
#include "lib/text/regex.hpp"
#include "tests/hilfe/uhr.hpp"

namespace buchungstest {

namespace {

struct Umgebung : testhilfe::WebUmgebung {
    Umgebung()
        : testhilfe::WebUmgebung("buchungen", kern::Registrierungen{i18n::einrichten_filter,
                                                                    {buchungen::einrichten}}) {}
    void SetUp() override {
        testhilfe::heute_setzen(2025, 6, 15);
        testhilfe::WebUmgebung::SetUp();
    }
    void TearDown() override {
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
    for (const char* t : {"documents", "teilzahlungen", "positionen", "blocks", "saisonpreise",
                          "bookings", "guests", "houses", "settings"})
        kern::ex(std::string("DELETE FROM ") + t);
    auto con = kern::db();
    kern::einstellungen_vorbelegen(con);
    con.commit();
}

int64_t haus(const std::string& name, double preis, double reinigung, double kurtaxe) {
    return kern::ex("INSERT INTO houses(name, preis_nacht, endreinigung, kurtaxe) VALUES(?,?,?,?)",
                    {name, preis, reinigung, kurtaxe});
}

int64_t gast(const std::string& name) {
    return kern::ex("INSERT INTO guests(name) VALUES(?)", {name});
}

int64_t buchung(int64_t hid, int64_t gid, const std::string& an, const std::string& ab,
                const std::string& status) {
    return kern::ex(
        "INSERT INTO bookings(house_id, guest_id, anreise, abreise, status) VALUES(?,?,?,?,?)",
        {hid, gid, an, ab, status});
}

int64_t sperre(int64_t hid, const std::string& an, const std::string& ab, const sql::Value& titel) {
    return kern::ex("INSERT INTO blocks(house_id, uid, anreise, abreise, titel) VALUES(?,?,?,?,?)",
                    {hid, "uid-" + an, an, ab, titel});
}

std::string meldungen(const std::string& seite) {
    static const text::Regex m("<div class=\"meldung meldung-(\\w+)\"[^>]*>(.*?)</div>");
    std::string out;
    for (const auto& t : m.finditer(seite))
        out += std::string(t.group(1)) + ": " + std::string(t.group(2)) + "\n";
    return out;
}

}  // namespace buchungstest
