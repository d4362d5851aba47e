/*
 * Registers one web environment at program start that the page tests share, and offers them its
 * port, a reset of the stored data and the flash messages of a page.
 */
#include "tests/pricing/seiten/server.hpp"

#include "core/app.hpp"
#include "language/filter.hpp"
#include "lib/platform/clock.hpp"
#include "lib/web/server.hpp"
#include "pricing/einrichten.hpp"
#include "pricing/kaution_routen.hpp"
#include "pricing/zaehler.hpp"
#include "tests/hilfe/uhr.hpp"
#include "tests/hilfe/webserver.hpp"

namespace seiten {

namespace {

// Today is 15.06.2025 for the whole program.
auto* umgebung = testhilfe::anmelden<testhilfe::WebUmgebungAm>(
    "preise-seiten", kern::Registrierungen{i18n::einrichten_filter, {preise::einrichten}}, 2025, 6,
    15);

}  // namespace

int port() {
    return umgebung->port();
}

void leeren() {
    for (const char* t : {"teilzahlungen", "bookings", "guests", "houses"})
        kern::ex(std::string("DELETE FROM ") + t);
    // SQLite keeps its AUTOINCREMENT counters here; without this, tables using them would go on
    // counting after the reset.
    kern::ex("DELETE FROM sqlite_sequence");
}

std::string meldungen(const std::string& seite) {
    return testhilfe::meldungen(seite);
}

}  // namespace seiten
