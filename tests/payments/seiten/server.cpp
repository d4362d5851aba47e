/*
 * Starts the web application with the language filters and the payment pages for tests, and turns
 * a form post into the flash text of the page that follows.
 */
#include "tests/payments/seiten/server.hpp"

#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "language/filter.hpp"
#include "language/kontext.hpp"
#include "lib/platform/clock.hpp"
#include "payments/einrichten.hpp"
#include "payments/erinnerungen.hpp"
#include "payments/zahlungen.hpp"
#include "tests/hilfe/uhr.hpp"
#include "tests/payments/hilfe.hpp"

namespace zahlungsseiten {

namespace {

struct Umgebung : testhilfe::WebUmgebung {
    Umgebung()
        : testhilfe::WebUmgebung(
              "zahlungen-seiten",
              kern::Registrierungen{i18n::einrichten_filter, {zahlungen::einrichten}}) {}
    void SetUp() override {
        // Pinned before the base SetUp, so whatever that start-up runs already sees 15.06.2025.
        testhilfe::heute_setzen(2025, 6, 15);
        testhilfe::WebUmgebung::SetUp();
        kern::A.erinnerungen_anzahl = zahlungen::erinnerungen_anzahl;
    }
    void TearDown() override {
        testhilfe::WebUmgebung::TearDown();
        // Released last, so the base tear-down still runs under the pinned date.
        platform::set_fixed_now(std::nullopt);
    }
};
Umgebung* umgebung = testhilfe::anmelden<Umgebung>();

}  // namespace

int port() {
    return umgebung->port();
}

void leeren() {
    zahlungstest::zuruecksetzen();
    kern::einstellung_setzen("steuer_prozent", "0");
}

std::string Browser::senden(const std::string& pfad, const httplib::Params& felder) {
    const std::string zurueck = "http://127.0.0.1:" + std::to_string(port()) + "/zahlungen";
    const auto r = post(pfad, felder, zurueck);
    // Anything but a 302 to /zahlungen comes back as text; a redirect elsewhere gives "status
    // 302", which no expected flash message matches.
    if (r.status != 302 || ort(r) != "/zahlungen") return "status " + std::to_string(r.status);
    return testhilfe::meldungen(get("/zahlungen").body);
}

}  // namespace zahlungsseiten
