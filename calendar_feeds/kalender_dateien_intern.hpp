#pragma once
// Steps of the calendar files, for their own source file and the tests.
#include "calendar_feeds/kalender_dateien.hpp"

namespace ical {

// Lower-cased name (or "haus<id>") with every run outside a-z0-9 as "_", trimmed, ".ics".
std::string kalender_dateiname(const sql::Row& h);
// The names of kalender_dateinamen for given house rows (id, name) in id order.
std::map<int64_t, std::string> namen_fuer(const std::vector<sql::Row>& haeuser);

}  // namespace ical
