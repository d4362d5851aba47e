#pragma once
// Steps of the calendar reader, for its own source file and the tests.
#include "calendar_feeds/ical_lesen.hpp"

namespace ical {

// The value trimmed, then "\n", "\N", "\,", "\;" and "\\" replaced in this order.
std::string ical_unescape(std::string_view v);

}  // namespace ical
