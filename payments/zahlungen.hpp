#pragma once
// The payments page and the routes that record part payments and paid marks.
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace zahlungen {

web::Response zahlungen_seite(web::Request& r);       // GET /zahlungen
web::Response teilzahlung_neu(web::Request& r);       // POST /buchung/<bid>/teilzahlung
web::Response teilzahlung_loeschen(web::Request& r);  // POST /teilzahlung/<tid>/loeschen
web::Response zahlung_bezahlt(web::Request& r);       // POST /buchung/<bid>/bezahlt/<art>
web::Response nk_erledigt(web::Request& r);           // POST /buchung/<bid>/nk-erledigt
web::Response mail_aktion(web::Request& r);           // POST /mail/<aktion>

}  // namespace zahlungen
