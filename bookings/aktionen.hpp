#pragma once
// The write actions of the booking page: meter readings, deletion and the quick changes of
// period, booked-on date and guest numbers.
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace buchungen {

web::Response verbrauch(web::Request& r);         // POST /buchung/<bid>/verbrauch
web::Response buchung_loeschen(web::Request& r);  // POST /buchung/<bid>/loeschen
web::Response zeitraum_aendern(web::Request& r);  // POST /buchung/<bid>/zeitraum
web::Response gebucht_aendern(web::Request& r);   // POST /buchung/<bid>/gebucht
web::Response gaeste_aendern(web::Request& r);    // POST /buchung/<bid>/gaeste

}  // namespace buchungen
