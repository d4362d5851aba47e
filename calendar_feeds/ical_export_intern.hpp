#pragma once
// Steps of the calendar export, for its own source file and the tests.
#include "calendar_feeds/ical_export.hpp"

namespace ical {

// Backslash, ";", "," and line feed escaped for a property value; nothing counts as "".
std::string ical_escape(std::optional<std::string_view> t);

}  // namespace ical
