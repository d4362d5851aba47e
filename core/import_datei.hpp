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

// The prepared takeover files in the program folder, read at start-up.
inline std::filesystem::path EXCEL_IMPORT_DATEI() {
    return BASE / "excel_buchungen.json";
}
inline std::filesystem::path NK_IMPORT_DATEI() {
    return BASE / "nk_excel.json";
}
inline std::filesystem::path MAIL_EINRICHTUNG() {
    return BASE / "mail_einrichtung.json";
}

// In this order; only empty stored values are filled.
inline constexpr std::array<std::string_view, 6> IMPORT_FELDER{"email", "telefon", "strasse",
                                                               "plz",   "ort",     "land"};

}  // namespace kern
