#pragma once
// The routes of the housekeeping plan.
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace housekeeping {

// GET /housekeeping
web::Response housekeeping_seite(web::Request& r);
// GET /housekeeping.pdf
web::Response housekeeping_pdf(web::Request& r);
// POST /housekeeping/flug
web::Response housekeeping_flug(web::Request& r);

}  // namespace housekeeping
