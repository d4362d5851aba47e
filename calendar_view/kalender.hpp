#pragma once
// The calendar page: the occupancy of all houses by day, week, month or year.
#include <string>

#include "lib/text/date.hpp"
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace kalender {

// GET "/kalender".
web::Response kalender(web::Request& r);

}  // namespace kalender
