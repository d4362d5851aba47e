#pragma once
// Reading booking lists: header search, row records, and the cell conversions and
// the name key that the whole guest import uses.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/text/date.hpp"
#include "lib/xlsx/reader.hpp"

namespace gaeste_import {

using Zelle = xlsx::Value;

// Plain text where a cell value is expected (preferred over the conversion to Zelle).
template <class S>
concept Text = std::is_convertible_v<const S&, std::string_view>;
inline Zelle als_zelle(std::string_view s) {
    return Zelle(std::string(s));
}

// Field of the row record and the header texts that name its column.
extern const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> SPALTEN;

// One accepted data row of a booking list.
struct Zeile {
    std::string haus, name, email, adresse, telefon;
    std::optional<text::Date> von, bis;
    std::string status, portal, bemerkung, nr;
};

struct Kopf {
    std::optional<int> zeile;               // 1-based row number of the header
    std::map<std::string, size_t> spalten;  // field -> 0-based column
};

std::string clean(const Zelle& v);
std::string clean(const Text auto& s) {
    return clean(als_zelle(s));
}
std::optional<text::Date> as_date(const Zelle& v);
std::string name_key(const Zelle& name);
std::string name_key(const Text auto& name) {
    return name_key(als_zelle(name));
}

Kopf kopf_finden(const xlsx::Worksheet& ws, int max_zeilen = 15);
// House of a sheet: its title without a leading "Bookings"/"Buchungen" and blanks.
std::string haus_aus_titel(std::string_view titel);
std::vector<Zeile> zeilen_lesen(const xlsx::Workbook& wb);

}  // namespace gaeste_import
