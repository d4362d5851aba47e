#pragma once
// Readers of the stored values the price engine relies on.
#include <optional>
#include <string>
#include <string_view>

#include "lib/db/sqlite.hpp"
#include "lib/text/date.hpp"

namespace preise {

// A stored ISO date, or nothing when it is empty or unreadable.
std::optional<text::Date> datum_oder_nichts(const sql::Value& v);
// The same, but an unreadable date is an error (Fehler).
text::Date datum_pflicht(std::string_view v);
// Number with a decimal comma allowed; nothing / `standard` when blank or unreadable.
std::optional<double> fnum_opt(std::string_view v);
double fnum_oder(std::string_view v, double standard);
// Without white space at both ends.
std::string trimmen(std::string_view s);
// A plain decimal number (decimal point), the empty text as 0; a text with a decimal comma
// is read as such rather than failing the whole calculation.
double dezimal_oder_0(std::string_view v);
// The season price model flag (`preismodell` = 1; missing counts as 0).
bool preismodell(const sql::Row& b);

}  // namespace preise
