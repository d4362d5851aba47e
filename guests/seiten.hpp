#pragma once
// The guest register pages (list, form, deletion) and the global search page.
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace gaeste {

web::Response gaeste_liste(web::Request& r);   // GET /gaeste
web::Response gast(web::Request& r);           // GET, POST /gast/neu and /gast/<gid>
web::Response gast_loeschen(web::Request& r);  // POST /gast/<gid>/loeschen
web::Response suche(web::Request& r);          // GET /suche

}  // namespace gaeste
