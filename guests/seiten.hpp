#pragma once
// The guest register pages (list, form, deletion) and the global search page.
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace kern {
struct Kern;
}

namespace gaeste {

web::Response gaeste_liste(web::Request& r);   // GET /gaeste
web::Response gast(web::Request& r);           // GET, POST /gast/neu and /gast/<gid>
web::Response gast_loeschen(web::Request& r);  // POST /gast/<gid>/loeschen
web::Response suche(web::Request& r);          // GET /suche

// Binds the four endpoints `gaeste`, `gast`, `gast_loeschen` and `suche`.
void einrichten(kern::Kern& A);

}  // namespace gaeste
