#pragma once
// The start page: the next stays, the overlaps of confirmed stays and the due reminders.
#include <string>
#include <vector>

#include "lib/text/date.hpp"
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace kalender {

// One line per overlap of a confirmed stay that has not departed before `heute`: the
// house, the stay and the overlap check's text for each thing it overlaps, in the check's
// order. The occupancy is read once for all stays.
std::vector<std::string> konflikte(const text::Date& heute);

// GET "/".
web::Response index(web::Request& r);

}  // namespace kalender
