#pragma once
// Free-text address cells split into street, postcode, place and country.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "guests/import_lesen.hpp"

namespace gaeste_import {

struct Adresse {
    std::string strasse, plz, ort;
    std::optional<std::string> land;
    bool operator==(const Adresse&) const = default;
};

// name: the guest's display name, to recognise the guest's own name line.
Adresse adresse_parsen(const Zelle& raw, std::string_view name = {});
Adresse adresse_parsen(const Text auto& raw, std::string_view name = {}) {
    return adresse_parsen(als_zelle(raw), name);
}

}  // namespace gaeste_import
