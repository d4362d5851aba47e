#pragma once
// Reading what users type and what the database stores.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "language/wert.hpp"
#include "lib/db/sqlite.hpp"
#include "lib/text/date.hpp"

namespace i18n {

// Strict "%Y-%m-%d" (four-digit year, month and day of one or two digits, a real
// day); nothing else. Throws Fehler.
text::Date pdate(std::string_view s);
text::Date pdate(const std::string& s);
text::Date pdate(const char* s);
text::Date pdate(const sql::Value& v);
// Nights of a booking row: abreise minus anreise in days (not clamped). Throws Fehler.
long nights(const sql::Row& buchung);

// A number in plain decimal notation (sign, digits, one point, exponent; surrounding
// white space; any script's decimal digits). Nothing for other texts and for values
// that are not finite.
std::optional<double> dezimal_lesen(std::string_view s);

// Typed number with "," or "." as decimal separator, no thousands separator.
// Nothing (or `standard`) for an empty or unreadable text; a number other than zero
// in place of the text throws Fehler.
std::optional<double> fnum(const Wert& v);
double fnum(const Wert& v, double standard);

// Typed money: "1.234,56 €", "1 234,56", "1.234" (thousands), "12,5"; nothing when
// unreadable. With both separators the later one is the decimal separator.
std::optional<double> betrag_zahl(const Wert& v);

// The value a JSON text encodes; an empty object for anything else.
nlohmann::ordered_json fromjson(const Wert& v);

// Years of the year choosers, newest first: from the latest departure year (at least
// the current year) down to the earliest arrival year.
std::vector<int> buchungsjahre();

}  // namespace i18n
