#pragma once
// The mail pages: the account test of the settings page and the text page.
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace gast_mail {

web::Response gastmail_test(web::Request& r);  // POST /einstellungen/gastmail-test

}  // namespace gast_mail

namespace textvorlagen {

web::Response textvorlagen_seite(web::Request& r);  // GET, POST /einstellungen/vorlagen

}  // namespace textvorlagen
