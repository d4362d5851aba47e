#pragma once
// The download of the completed bookings as a workbook, with the list's year and house.
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace buchungen {

// GET /buchungen/export.
web::Response buchungen_export(web::Request& r);

}  // namespace buchungen
