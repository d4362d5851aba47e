/*
 * Defines the shared lifecycle objects, the two web applications and the handle that refers to
 * them, plus a number formatter.
 */
#include "core/kern.hpp"

#include <charconv>

namespace kern {

Ereignis ENDE;
Ereignis NEUSTART;
Leben LEBEN;
double STARTZEIT = 0.0;
UpdateZustand UPDATE;

const std::map<std::string, std::string, std::less<>> STATUS = {
    {"angebot", "Angebot / Anfrage"},
    {"bestaetigt", "Bestätigt"},
    {"storniert", "Storniert"},
};

web::App app("app");
web::App ical_app("kalender");

// Holds references, so it stands after the objects it binds. Slots not named here start empty.
Kern A{.app = app,
       .ical_app = ical_app,
       .ENDE = ENDE,
       .NEUSTART = NEUSTART,
       .LEBEN = LEBEN,
       .UPDATE = UPDATE,
       .STATUS = STATUS,
       .flash = [](std::string_view n, std::string_view k) { web::flash(n, k); }};

std::string zahl_text(double x) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    // A whole number comes out without a point, so 9 becomes "9.0".
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

}  // namespace kern
