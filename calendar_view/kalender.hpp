#pragma once
// The calendar page: the occupancy of all houses by day, week, month or year.
#include <string>

#include "lib/text/date.hpp"
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace kalender {

// The date the page shows, from the arguments of the current request: `datum`, else
// `jahr`/`monat`, else today; an unreadable value gives today.
text::Date kalender_datum();

// "tag", "woche", "monat" or "jahr"; any other value (case counts) gives "monat".
std::string ansicht_von(const std::string& ansicht);

// ISO 8601 week number.
int iso_woche(const text::Date& d);

// GET "/kalender".
web::Response kalender(web::Request& r);

}  // namespace kalender
