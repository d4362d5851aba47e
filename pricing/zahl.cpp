/*
 * Converts column values and JSON numbers to and from Zahl, carrying the ganz flag along so that a
 * whole number leaves as a JSON integer.
 */
#include "pricing/zahl.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "lib/text/round.hpp"

namespace preise {

Zahl zahl_oder_0(const sql::Value& v) {
    if (v.is_int()) return Zahl(static_cast<long long>(v.as_int()));
    if (v.is_real()) return v.as_double() == 0.0 ? Zahl(0) : Zahl(v.as_double());
    if (v.is_text() && !v.text().empty()) return Zahl(v.as_double());
    return Zahl(0);
}

Zahl runden(Zahl z, int digits) {
    if (z.ganz) return z;
    return Zahl(text::round_half_even(z.wert, digits));
}

nlohmann::ordered_json zahl_json(Zahl z) {
    // Near the int64_t limit the cast could overflow, so a larger whole number goes out as a
    // float.
    if (z.ganz && std::fabs(z.wert) < 9.0e18) return static_cast<int64_t>(z.wert);
    return z.wert;
}

Zahl zahl_aus_json(const nlohmann::ordered_json& j) {
    if (j.is_number_integer()) return Zahl(static_cast<long long>(j.get<int64_t>()));
    if (j.is_number()) return Zahl(j.get<double>());
    return Zahl(0);
}

}  // namespace preise
