#pragma once
// Each house's confirmed stays as an iCal calendar: the text, and the feed that serves it on
// both ports.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/db/sqlite.hpp"
#include "lib/web/app.hpp"

namespace ical {

// The calendar text of an existing house: header, one all-day "Belegt" event per exported
// stay in arrival order, CR LF after every line.
std::string build_ical(int64_t house_id);
// The same for the given houses (rows with id and name) at once: id -> text.
std::map<int64_t, std::string> alle_kalender(const std::vector<sql::Row>& haeuser);

// GET /ical/<hid>/<token>.ics; 404 for a wrong token or an unknown house.
web::Response ical_export(web::Request& r);
// GET / on the calendar port.
web::Response ical_start(web::Request& r);

}  // namespace ical
