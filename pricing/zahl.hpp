#pragma once
// A number as the stored records carry it: a whole number stays whole in JSON (7 nights
// are "7"), everything that went through a division or a REAL column stays a float ("7.0").
#include <cstdint>
#include <nlohmann/json_fwd.hpp>

#include "lib/db/sqlite.hpp"

namespace preise {

struct Zahl {
    double wert = 0.0;
    bool ganz = false;

    constexpr Zahl() = default;
    constexpr Zahl(double w) : wert(w) {}
    constexpr Zahl(int w) : wert(w), ganz(true) {}
    constexpr Zahl(long w) : wert(static_cast<double>(w)), ganz(true) {}
    constexpr Zahl(long long w) : wert(static_cast<double>(w)), ganz(true) {}
    constexpr operator double() const { return wert; }
};

// A column value with the "or 0" rule: NULL, "" and 0 give the whole 0; INTEGER stays whole.
Zahl zahl_oder_0(const sql::Value& v);

// Products and sums follow the int/float rule: whole only when both sides are whole.
inline Zahl mal(Zahl a, Zahl b) {
    Zahl r(a.wert * b.wert);
    r.ganz = a.ganz && b.ganz;
    return r;
}
inline Zahl plus(Zahl a, Zahl b) {
    Zahl r(a.wert + b.wert);
    r.ganz = a.ganz && b.ganz;
    return r;
}
inline Zahl minus(Zahl a, Zahl b) {
    Zahl r(a.wert - b.wert);
    r.ganz = a.ganz && b.ganz;
    return r;
}
// Rounds to `digits` decimals; a whole number stays whole.
Zahl runden(Zahl z, int digits = 2);

nlohmann::ordered_json zahl_json(Zahl z);
Zahl zahl_aus_json(const nlohmann::ordered_json& j);

}  // namespace preise
