#pragma once
// The web application with the cash book on a loopback port, today pinned to 15.05.2024
// (German interface), a fresh cash book per test and a browser that keeps its session.
#include <httplib.h>

#include <string>

#include "tests/hilfe/webserver.hpp"

namespace kassentest {

int port();
// Empty cash book and bookings, seeded settings, houses 1 "Möwe" and 2 "Düne", guest 1
// "Jansen"; today back on 15.05.2024.
void leeren();
// A stored row of `kasse`; gives its id.
long long eintrag(const std::string& datum, const std::string& typ, double betrag,
                  const std::string& kategorie = "", const sql::Value& haus = nullptr,
                  const std::string& zahlweg = "", const std::string& text = "");

struct Browser : testhilfe::Browser {
    Browser() : testhilfe::Browser(port()) {}
    // Posts a form; gives the flash messages of the page the redirect leads to, or the
    // status when there is no redirect.
    std::string senden(const std::string& pfad, const httplib::Params& felder = {});
    // A multipart form with an optional file in the field `beleg`.
    httplib::Response mehrteilig(const std::string& pfad, const httplib::Params& felder,
                                 const std::string& dateiname = "", const std::string& inhalt = "");
    std::string folgen(const httplib::Response& r);
};

}  // namespace kassentest
