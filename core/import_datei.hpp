#pragma once
// Where the guest import keeps its preview between upload and takeover, and which fields
// of a stored guest an import may fill.
#include <array>
#include <filesystem>
#include <string_view>

#include "core/pfade.hpp"

namespace kern {

inline constexpr std::string_view IMPORT_DATEI_NAME = "gaeste_import_vorschau.json";

// The one preview file of the program, beside the database file.
inline std::filesystem::path import_datei() {
    return DATEN_DIR / IMPORT_DATEI_NAME;
}

// In this order; only empty stored values are filled.
inline constexpr std::array<std::string_view, 6> IMPORT_FELDER{"email", "telefon", "strasse",
                                                               "plz",   "ort",     "land"};

}  // namespace kern
