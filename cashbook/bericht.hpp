#pragma once
// The cash-book report of a month or a year as PDF bytes.
#include <optional>
#include <string>
#include <vector>

#include "cashbook/kassenbuch.hpp"
#include "core/einstellungen.hpp"

namespace kassenbuch {

struct Monatszeile {
    std::string name;
    double ein = 0.0, aus = 0.0, erg = 0.0;
};

// `monate` only for a year report; `s` gives the landlord's name.
std::string bericht_pdf(const std::string& titel, const std::string& haus_name, const Periode& d,
                        const kern::Einstellungen& s,
                        const std::optional<std::vector<Monatszeile>>& monate);

}  // namespace kassenbuch
