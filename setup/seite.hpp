#pragma once
// The settings page as shown; its route, which also saves the form, calls it for GET.
#include "lib/web/app.hpp"

namespace einrichtung {

web::Response seite_zeigen(web::Request& req);

}  // namespace einrichtung
