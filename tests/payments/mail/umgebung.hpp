#pragma once
// The payments routes on a loopback port with today pinned to 15.06.2025, a certificate
// authority that the program trusts, the password key in a folder of the test's own, and
// real SMTP servers (tests/hilfe/mailserver.hpp).
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/hilfe/mailserver.hpp"
#include "tests/hilfe/webserver.hpp"

namespace mailtest {

int port();
const testhilfe::TestCa& ca();

// Seeded settings, house 1 "Möwe", guest 1 "Jansen", and the account of `server` (login
// "vermieter@example.org", password "geheim" stored protected, recipient chef@example.org).
void leeren(const testhilfe::SmtpServer& server);
// A booking whose rest payment is due today.
long long faellige_buchung();
std::string einstellung(const std::string& key);

// Waits until `bedingung()` holds; fails the test after two minutes.
template <class B>
bool warten_bis(B bedingung) {
    for (int i = 0; i < 12000; ++i) {
        if (bedingung()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "condition never held";
    return false;
}

struct Browser : testhilfe::Browser {
    Browser() : testhilfe::Browser(port()) {}
    // Posts to the mail route; "status N" unless it redirects to the settings' mail section,
    // else the flash messages then shown.
    std::string senden(const std::string& aktion, const httplib::Params& felder = {});
};

// The message texts of the server's recorded mails, as a mail reader decodes them:
// "Subject\n\ntext part\n\nhtml part".
std::vector<std::string> post(const testhilfe::SmtpServer& server);

}  // namespace mailtest
