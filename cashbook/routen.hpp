/*
 * Lets the registration refer to the page, form, receipt and PDF handlers without knowing their
 * code. They share one signature, request in and response out, so they can be registered alike.
 */
#pragma once
// The cash book's route functions, registered by einrichten.
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace kassenbuch {

web::Response kasse(web::Request& r);
web::Response kasse_jahr(web::Request& r);
web::Response kasse_einstellungen(web::Request& r);
web::Response kasse_neu(web::Request& r);
web::Response kasse_speichern(web::Request& r);
web::Response kasse_loeschen(web::Request& r);
web::Response kasse_beleg_hochladen(web::Request& r);
web::Response kasse_beleg(web::Request& r);
web::Response kasse_dauer_speichern(web::Request& r);
web::Response kasse_pdf(web::Request& r);

}  // namespace kassenbuch
