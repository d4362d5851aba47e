#pragma once
// The program's web application with the payments pages on a loopback port, today pinned to
// 15.06.2025 (German interface), and a browser that keeps the session cookie.
#include <httplib.h>

#include <string>

#include "tests/hilfe/webserver.hpp"

namespace zahlungsseiten {

int port();
// Back to the seeded settings with tourist tax 0, house 1 "Möwe" and guest 1 "Jansen".
void leeren();

struct Browser : testhilfe::Browser {
    Browser() : testhilfe::Browser(port()) {}
    // Posts from the payments page and gives the flash messages of the page it returns to.
    std::string senden(const std::string& pfad, const httplib::Params& felder = {});
};

}  // namespace zahlungsseiten
