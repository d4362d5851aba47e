#pragma once
// Guest birthdays: reading what the landlord types, showing the stored form, the next
// birthday with the age reached on it, and marking the greeting as done.
#include <optional>
#include <string>
#include <string_view>

#include "lib/text/date.hpp"

namespace kern {
struct Kern;
}

namespace geburtstage {

// Stored form "YYYY-MM-DD" ("0000" when no year was typed), "" for an empty text, or
// nothing when the text is no birthday. Two-digit years within the current century's
// past go to 20yy, others to 19yy.
std::optional<std::string> geb_parse(std::optional<std::string_view> text);

// "12.03.1975", "12.03." without year, "" for an empty value. Throws Fehler for a text
// that is not in the stored form.
std::string geb_anzeige(std::string_view v);

struct NaechsterGeburtstag {
    std::optional<text::Date> datum;
    std::optional<int> alter;  // nothing when the year of birth is unknown
};
// The birthday on or after `heute` (29 February falls on the 28th in other years).
// Throws Fehler for a text that is not in the stored form.
NaechsterGeburtstag naechster_geburtstag(std::string_view geb, const text::Date& heute);

// Route `gruss_erledigt` and the page filter `geb`.
void einrichten(kern::Kern& A);

}  // namespace geburtstage
