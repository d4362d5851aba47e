#pragma once
// The two halves of the settings page's route.
#include "lib/web/app.hpp"

namespace einrichtung {

web::Response seite_zeigen(web::Request& req);
web::Response seite_speichern(web::Request& req);

}  // namespace einrichtung
