#pragma once
// The two deposit forms: raising one booking's deposit by hand, recalculating all.
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace kaution {

web::Response kaution_erhoehen(web::Request& r);         // POST /buchung/<bid>/kaution-erhoehen
web::Response kautionen_neu_berechnen(web::Request& r);  // POST /einstellungen/kautionen

}  // namespace kaution
