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
// GET, POST /housekeeping/mail
web::Response housekeeping_mail(web::Request& r);
// POST /housekeeping/mail/vorschau
web::Response housekeeping_mail_vorschau(web::Request& r);
// POST /housekeeping/senden
web::Response housekeeping_senden(web::Request& r);

}  // namespace housekeeping
