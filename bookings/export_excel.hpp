#pragma once
// The workbook of completed bookings: every stay on one row with a sum row below, and the
// totals per house on a second sheet.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bookings/export_zeilen.hpp"

namespace export_excel {

inline constexpr const char* EUR = "#,##0.00 \"€\";[Red]-#,##0.00 \"€\"";
inline constexpr const char* DATUM = "DD.MM.YYYY";

struct Spalte {
    const char* titel;  // may hold soft hyphens, which the header cell leaves out
    const char* key;
    xlsx::Value buchungen::Exportzeile::*wert;
    double breite;
    const char* format;  // nullptr: none
};
extern const std::vector<Spalte> spalten;

// The .xlsx file. `hausfarben` maps house ids to six hex digits, with or without "#".
std::string erstellen(const std::vector<buchungen::Exportzeile>& zeilen, std::string_view titel,
                      const std::map<int64_t, std::string>& hausfarben);

}  // namespace export_excel
