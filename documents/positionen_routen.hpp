#pragma once
// Extra price positions, day rate and flat price of a booking, set from the booking page or
// from a document's page (whose snapshot is then rebuilt at once).

#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace dokumente {

web::Response position_neu(web::Request& r);           // POST /buchung/<bid>/position
web::Response position_loeschen(web::Request& r);      // POST .../position/<pid>/loeschen
web::Response tagespauschale_setzen(web::Request& r);  // POST /buchung/<bid>/tagespauschale
web::Response pauschale_setzen(web::Request& r);       // POST /buchung/<bid>/pauschale

}  // namespace dokumente
