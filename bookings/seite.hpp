#pragma once
// The booking page: one stay with its prices, payments, meter figures and documents.
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace buchungen {

// GET /buchung/<bid>.
web::Response buchung(web::Request& r);

}  // namespace buchungen
