/*
 * Talks over HTTP to an instance that may already be running on PORT: whether it is there, whether
 * its program files have changed since it started, and how to end it. A failed request counts as
 * no answer.
 */
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "launcher/starter.hpp"
#include "lib/platform/http_client.hpp"

namespace starter {

namespace {

std::optional<platform::HttpAnswer> anfrage(const std::string& methode, const std::string& pfad,
                                            double frist) {
    return platform::http_request(methode, "127.0.0.1", PORT, pfad, frist);
}

bool erfolg(const std::optional<platform::HttpAnswer>& a) {
    return a && a->status >= 200 && a->status < 400;
}

void warten(double sekunden) {
    std::this_thread::sleep_for(std::chrono::duration<double>(sekunden));
}

}  // namespace

// The body is compared too, so another program that answers on the port is not mistaken for this
// one.
bool laeuft_schon() {
    const auto a = anfrage("GET", "/__lebt", 1.5);
    return erfolg(a) && a->body == "tavelund";
}

// An answer that is missing, blank or not a finite number counts as outdated.
bool laufendes_veraltet() {
    const auto a = anfrage("GET", "/__start", 1.5);
    if (!erfolg(a)) return true;
    const std::string& t = a->body;
    const char* ws = " \t\r\n\v\f";
    const auto anfang = t.find_first_not_of(ws);
    if (anfang == std::string::npos) return true;
    const std::string zahl = t.substr(anfang, t.find_last_not_of(ws) - anfang + 1);
    char* ende = nullptr;
    const double start = std::strtod(zahl.c_str(), &ende);
    if (ende != zahl.c_str() + zahl.size() || !std::isfinite(start)) return true;
    // One second of tolerance: with a start of 1000.0, a file dated 1000.8 is not newer, one dated
    // 1001.5 is.
    return stand_der_dateien() > start + 1;
}

bool laufendes_beenden() {
    // The answer is ignored; only the polling below decides, with 40 pauses of 0.5 s, so at least
    // 20 s before giving up.
    anfrage("POST", "/__beenden?neustart=1", 3.0);
    for (int i = 0; i < 40; ++i) {
        warten(0.5);
        if (!laeuft_schon()) {
            warten(1.0);
            return true;
        }
    }
    return false;
}

}  // namespace starter
