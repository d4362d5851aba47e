/*
 * Gives the calendar tests one shared web environment, created while the test program starts, and
 * writes houses and stays straight into its database. A test calls leeren() first, then haus(),
 * whose id goes into the Stay for buchung(). python() stands apart and runs a script whose output
 * a test compares.
 */
#include "tests/calendar_feeds/hilfe.hpp"

#include <stdio.h>

#include <array>
#include <fstream>

#include "calendar_feeds/einrichten.hpp"
#include "core/pfade.hpp"
#include "language/filter.hpp"
#include "tests/hilfe/datei.hpp"
#include "tests/hilfe/testdaten.hpp"
#include "tests/hilfe/zeilen.hpp"

namespace kalender_test {

namespace {

testhilfe::WebUmgebung* u = testhilfe::anmelden<testhilfe::WebUmgebung>(
    "kalender", kern::Registrierungen{i18n::einrichten_filter, {kalender_feeds::einrichten}});

}  // namespace

testhilfe::WebUmgebung& umgebung() {
    return *u;
}

void leeren() {
    // The global paths are set back to the environment first, so the deletes below hit its own
    // database.
    kern::DATEN_DIR = u->daten;
    kern::DB = u->daten / "buchungen.db";
    for (const char* t : {"blocks", "micazu_ignore", "bookings", "guests", "houses"})
        kern::ex(std::string("DELETE FROM ") + t);
    kern::ex("DELETE FROM settings WHERE key IN ('kalender_dienst','kalender_ordner')");
}

int64_t haus(const std::string& name, const std::string& link) {
    return kern::ex("INSERT INTO houses(name, ical_import_url) VALUES(?,?)", {name, link});
}

int64_t buchung(const Stay& b) {
    const int64_t gid = kern::ex("INSERT INTO guests(name) VALUES('Gast')");
    return testhilfe::buchung_mit(
        b.haus, gid, b.an, b.ab,
        {{"status", b.status}, {"quelle", b.quelle}, {"micazu_uid", b.uid}});
}

// The script goes into a temporary file, which is closed before Python starts. If the process
// cannot be started, the result is empty.
std::string python(const std::string& skript) {
    testhilfe::TempOrdner t;
    const std::string datei = (t.pfad / "skript.py").string();
    std::ofstream(datei) << skript;
    std::string out;
    FILE* p = ::popen(("/usr/bin/python3 " + datei).c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> puffer;
    for (size_t n; (n = fread(puffer.data(), 1, puffer.size(), p)) > 0;)
        out.append(puffer.data(), n);
    ::pclose(p);
    return out;
}

}  // namespace kalender_test
