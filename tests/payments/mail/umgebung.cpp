/*
 * Sets up one web application for the mail tests and gives them the helpers to drive it. The
 * environment fixes the day at 15.06.2025, trusts the test CA and uses a temporary key folder. A
 * test first calls leeren with its running SMTP server, which points the stored account at that
 * server, then posts actions through Browser and compares the returned flash. What the server
 * received is read back with post. Settings are shared by all tests of the program, so a test that
 * skips leeren sees what the one before it left.
 */
#include "tests/payments/mail/umgebung.hpp"

#include <stdlib.h>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/geheimnisse.hpp"
#include "language/filter.hpp"
#include "lib/platform/clock.hpp"
#include "payments/einrichten.hpp"
#include "payments/zahlungen.hpp"
#include "tests/payments/hilfe.hpp"

namespace mailtest {

namespace {

struct Umgebung : testhilfe::WebUmgebung {
    std::filesystem::path schluessel = testhilfe::temp_ordner("schluessel");

    Umgebung()
        : testhilfe::WebUmgebung("zahlungen-mail", kern::Registrierungen{i18n::einrichten_filter,
                                                                         {zahlungen::einrichten}}) {
    }
    // Key folder, CA and day are set before the base class starts up, so that whatever it runs
    // already finds them.
    void SetUp() override {
        ::setenv("LOCALAPPDATA", schluessel.c_str(), 1);
        ca().vertrauen();
        testhilfe::heute_setzen(2025, 6, 15);
        testhilfe::WebUmgebung::SetUp();
    }
    // The reverse order: the application ends first, and only then are the clock released and its
    // key folder deleted.
    void TearDown() override {
        testhilfe::WebUmgebung::TearDown();
        platform::set_fixed_now(std::nullopt);
        std::filesystem::remove_all(schluessel);
    }
};
// Registered during static initialisation, before main runs the tests. port() relies on this
// pointer.
Umgebung* umgebung = testhilfe::anmelden<Umgebung>();

}  // namespace

int port() {
    return umgebung->port();
}

// Created at the first call and then shared, so the servers' certificates come from the same CA
// that SetUp trusts.
const testhilfe::TestCa& ca() {
    static testhilfe::TestCa c;
    return c;
}

// The server must already be running, since its port goes into the settings.
void leeren(const testhilfe::SmtpServer& server) {
    zahlungstest::zuruecksetzen();
    kern::einstellung_setzen("steuer_prozent", "0");
    kern::einstellung_setzen("mail_an", "chef@example.org");
    kern::einstellung_setzen("smtp_server", "127.0.0.1");
    kern::einstellung_setzen("smtp_port", std::to_string(server.port));
    kern::einstellung_setzen("smtp_benutzer", "vermieter@example.org");
    kern::einstellung_setzen("smtp_passwort", geheimnisse::passwort_schuetzen("geheim"));
}

// The deposit of 0 leaves only the balance, and its deadline is the fixed day, so exactly one
// reminder is due.
long long faellige_buchung() {
    return zahlungstest::buchung_anlegen({{"anreise", "2025-07-01"},
                                          {"abreise", "2025-07-05"},
                                          {"anzahlung", 0.0},
                                          {"rest_frist", "2025-06-15"}});
}

std::string einstellung(const std::string& key) {
    return kern::einstellung(kern::get_settings(), key);
}

// An answer other than the redirect to the mail settings comes back as "status …", which matches
// no expected flash and shows the cause in the test output.
std::string Browser::senden(const std::string& aktion, const httplib::Params& felder) {
    const auto r = post("/mail/" + aktion, felder);
    if (r.status != 302 || ort(r) != "/einstellungen#mail")
        return "status " + std::to_string(r.status) + " " + ort(r);
    return testhilfe::meldungen(get("/zahlungen").body);
}

// Gives one string per mail in order of arrival: the decoded subject, then the text and HTML
// parts, separated by blank lines and with LF line ends.
std::vector<std::string> post(const testhilfe::SmtpServer& server) {
    std::vector<std::string> out;
    for (const auto& n : server.nachrichten())
        out.push_back(testhilfe::python_mit(
            "import sys, base64, email, email.policy\n"
            "m = email.message_from_bytes(base64.b64decode(sys.stdin.read()),"
            " policy=email.policy.default)\n"
            "t = [p.get_content().replace('\\r\\n', '\\n') for p in m.walk()"
            " if not p.is_multipart()]\n"
            "sys.stdout.write(str(m['Subject']) + '\\n\\n' + '\\n\\n'.join(t))\n",
            n["data"].get<std::string>()));
    return out;
}

}  // namespace mailtest
