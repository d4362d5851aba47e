/*
 * Starts the composed application once for the test program and gives the calendar tests their
 * port, their rows and a way to cut text out of a page. A test normally calls `leeren` first, then
 * creates houses and guests, whose returned ids go into the stays and blocked periods.
 */
#include "tests/calendar_view/umgebung.hpp"

#include "launcher/zusammenbau.hpp"
#include "tests/hilfe/zeilen.hpp"

namespace kalendertest {

namespace {

auto* umgebung =
    testhilfe::anmelden<testhilfe::WebUmgebung>("kalender", starter::registrierungen());

}  // namespace

int port() {
    return umgebung->port();
}

void leeren() {
    // Bookings are deleted before the guests and houses they point to.
    for (const char* t : {"teilzahlungen", "positionen", "blocks", "bookings", "guests", "houses"})
        kern::ex(std::string("DELETE FROM ") + t);
}

int64_t haus(const std::string& name) {
    return kern::ex("INSERT INTO houses(name) VALUES(?)", {name});
}

int64_t gast(const std::string& name, const sql::Value& telefon, const std::string& sprache) {
    return kern::ex("INSERT INTO guests(name, telefon, sprache) VALUES(?,?,?)",
                    {name, telefon, sprache});
}

int64_t buchung(int64_t hid, int64_t gid, const std::string& an, const std::string& ab,
                const std::string& status) {
    return testhilfe::buchung_anlegen(hid, gid, an, ab, status);
}

int64_t sperre(int64_t hid, const std::string& an, const std::string& ab, const sql::Value& titel) {
    return testhilfe::sperre_anlegen(hid, an, ab, titel);
}

std::string zwischen(const std::string& s, const std::string& vor, const std::string& nach) {
    const size_t a = s.find(vor);
    if (a == std::string::npos) return "";
    // The search starts behind `vor`, so a match inside it doesn't count. Without `nach` the rest
    // of the text is returned: "a[b" with "[" and "]" gives "b".
    const size_t b = s.find(nach, a + vor.size());
    return s.substr(a + vor.size(),
                    b == std::string::npos ? std::string::npos : b - a - vor.size());
}

}  // namespace kalendertest
