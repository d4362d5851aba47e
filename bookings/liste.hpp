#pragma once
// The bookings list: four folders, filters by house, year and source, one search field; the
// choice is remembered in the session.
#include <string>
#include <string_view>

#include "lib/db/sqlite.hpp"
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace buchungen {

// "storniert", "abgeschlossen" (departed before `heute`, an ISO date) or "aktuell".
std::string ordner_von(const sql::Row& b, std::string_view heute);

// GET /buchungen.
web::Response buchungen(web::Request& r);

}  // namespace buchungen
