#pragma once
// Money, numbers, dates and times in the notation of the document language:
// German and Dutch "1.234,50", English "1,234.50"; dates day-first except in English.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "language/wert.hpp"
#include "lib/text/date.hpp"

namespace i18n {

// Month names (January first) and weekday names (Monday first) of a language.
const std::vector<std::string>& monate(std::string_view lang);
const std::vector<std::string>& wochentage(std::string_view lang);

// Grouped number with `nachkomma` decimals, half to even; a negative value keeps its
// sign even when it rounds to zero.
std::string fmt_num(double x, int nachkomma = 2, std::string_view lang = "de");
// "" for nothing or the empty text; a number or a text in plain decimal notation;
// any other text throws Fehler.
std::string fmt_num(const Wert& v, int nachkomma = 2, std::string_view lang = "de");

// Money with two decimals and the euro sign ("1.234,50 €", "€ 1.234,50", "€1,234.50";
// the blanks are U+00A0). "" when the value is not a number.
std::string fmt_eur(double x, std::string_view lang = "de");
// The same appended to `out`.
void eur_anhaengen(std::string& out, double x, std::string_view lang = "de");
std::string fmt_eur(const Wert& v, std::string_view lang = "de");

// A date, a date with time, or a "%Y-%m-%d" text naming a real day; else nothing.
std::optional<text::Date> als_datum(const Wert& v);

// "05.01.2025", "05-01-2025", "01/05/2025". What is not a date comes back as given
// ("" for nothing).
std::string fmt_date(const text::Date& d, std::string_view lang = "de");
std::string fmt_date(const Wert& v, std::string_view lang = "de");
// German notation with a two-digit year ("05.01.25") and without the year ("05.01.").
std::string fmt_date_kurz(const text::Date& d);
std::string fmt_tag_monat(const text::Date& d);
// "Sonntag, 5. Januar 2025", "zondag 5 januari 2025", "Sunday, January 5, 2025".
std::string fmt_date_long(const Wert& v, std::string_view lang = "de");
// Trimmed time text; English "9:30 AM" for a readable 24-hour time.
std::string fmt_time(const Wert& hhmm, std::string_view lang);

// Page filters with their defaults.
std::string eur(const Wert& v, std::string_view lang = "de");
std::string num(const Wert& v, int nachkomma = 2, std::string_view lang = "de");
std::string de(const Wert& v);
std::string datum_lang(const Wert& v, std::string_view lang = "de");
// Meter reading: up to three decimals, no grouping, decimal comma ("12345,5", "100").
std::string zaehler_format(const Wert& v);

}  // namespace i18n
