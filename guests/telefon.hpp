#pragma once
// Phone numbers of imported guests: finding them in a cell, bringing one into
// international form.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "guests/import_lesen.hpp"

namespace gaeste_import {

// The numbers in a cell, each as written there.
std::vector<std::string> telefon_aufteilen(const Zelle& raw);
std::vector<std::string> telefon_aufteilen(const Text auto& raw) {
    return telefon_aufteilen(als_zelle(raw));
}
// "+" and digits, or digits only (national or unknown numbers).
std::string telefon_norm(std::string_view nummer,
                         const std::optional<std::string>& land = std::nullopt);

}  // namespace gaeste_import
