#pragma once
// One guest record per person from the rows of a booking list, and the entry of
// the import: workbook bytes in, guest records out.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "guests/import_lesen.hpp"

namespace gaeste_import {

struct ImportGast {
    std::string name, email, telefon, strasse, plz, ort, land, sprache;
    bool sprache_sicher = false;
    std::string notizen;
    std::int64_t anzahl = 0;
    std::string letzter;  // ISO date or empty
    // Set by the matching against the register; aktion stays empty until then.
    std::optional<std::int64_t> bestand_id;
    std::string aktion;
    std::vector<std::string> ergaenzt;
};

// The record's keys in their order; the matching keys only once aktion is set.
nlohmann::ordered_json to_json(const ImportGast& g);
// Throws nlohmann::json::exception for a record that lacks a key.
ImportGast from_json(const nlohmann::ordered_json& j);

std::string schoener_name(const Zelle& name);
std::string schoener_name(const Text auto& name) {
    return schoener_name(als_zelle(name));
}
std::vector<ImportGast> gaeste_bilden(const std::vector<Zeile>& zeilen);
// Throws xlsx::ReadError for a file that is no readable workbook.
std::vector<ImportGast> excel_lesen(std::string datei);

}  // namespace gaeste_import
