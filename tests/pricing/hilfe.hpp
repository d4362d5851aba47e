#pragma once
// Settings and lines for the price tests.
#include <initializer_list>
#include <string>
#include <utility>

#include "core/einstellungen.hpp"
#include "pricing/preiszeile.hpp"

namespace preistest {

// The seeded settings with some keys replaced; a value of nullptr-like "<weg>" removes the key.
inline kern::Einstellungen einstellungen(
    std::initializer_list<std::pair<std::string, std::string>> aenderungen = {}) {
    kern::Einstellungen s;
    for (const auto& [k, v] : kern::DEFAULT_SETTINGS) s[k] = v;
    for (const auto& [k, v] : aenderungen) {
        if (v == "<weg>")
            s.erase(k);
        else
            s[k] = v;
    }
    return s;
}

inline preise::Preiszeile zeile(double summe, double mwst, const char* kat = "zuschlag") {
    preise::Preiszeile z;
    z.text = kat;
    z.menge = preise::Zahl(1);
    z.preis = preise::Zahl(summe);
    z.mwst = preise::Zahl(mwst);
    z.kat = kat;
    z.summe = preise::Zahl(summe);
    return z;
}

}  // namespace preistest
