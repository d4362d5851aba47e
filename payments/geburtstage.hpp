#pragma once
// Guest birthdays: reading what the landlord types, showing the stored form, the next
// birthday with the age reached on it, and marking the greeting as done.
#include <optional>
#include <string>
#include <string_view>

#include "lib/text/date.hpp"

#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace jinja {
class Value;
struct Args;
}  // namespace jinja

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

// POST /gast/<gid>/gruss-erledigt: marks the greeting of the coming birthday as done.
web::Response gruss_erledigt(web::Request& r);
// Page filter `geb`: a stored birthday as geb_anzeige shows it, "" for a false value.
jinja::Value filter_geb(const jinja::Value& v, const jinja::Args&);

}  // namespace geburtstage
