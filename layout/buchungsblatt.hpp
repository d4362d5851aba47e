#pragma once
// The landlord's booking sheet: a German PDF overview of one booking.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

#include "layout/formate.hpp"
#include "layout/schriften.hpp"
#include "layout/seitenfuss.hpp"
#include "lib/pdf/canvas.hpp"
#include "lib/pdf/paragraph.hpp"
#include "lib/pdf/table.hpp"

namespace buchungsblatt {

using json = nlohmann::ordered_json;

// The PDF bytes of the sheet for the sheet data `x` (see buchungsblatt_daten).
// A missing required key or a house colour other than "#" and six hex digits throws.
std::string erstellen(const json& x);

// Mark-up escaping of the sheet: nothing, "", 0 and false give "".
std::string esc(const json& v);
// esc with line feeds as line breaks.
std::string br(const json& v);

// Pieces of the sheet, for its builder.
struct Blatt {
    double breite;
    std::string normal, fett;
    pdf::ParagraphStyle p, pk;
};
// Two-column table of (label, value mark-up); an empty value shows "–".
std::shared_ptr<pdf::Table> kv_tabelle(
    const Blatt& b, const std::vector<std::pair<std::string, std::string>>& paare,
    double erste_spalte = 32 * pdf::mm);
// Footer of every page: landlord and contact left, "Buchung #id · Seite n" right.
layout::Seitenfuss fuss(const Blatt& b, const json& x);

}  // namespace buchungsblatt
