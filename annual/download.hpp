#pragma once
// GET /jahresuebersicht.pdf: the annual overview of a year, all houses or one, shown or saved.
#include "core/kern_fwd.hpp"
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace jahresuebersicht {

// "Jahresuebersicht_<jahr>[_<house name>].pdf"; the name part only for an existing house.
std::string dateiname(int jahr, std::string_view haus);

web::Response jahresuebersicht_pdf(web::Request& r);

}  // namespace jahresuebersicht
