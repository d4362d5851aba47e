#pragma once
// The program's icon, drawn once and served as "/favicon.ico" for the browser tab and the
// program window.
#include <string>

#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace programmsymbol {

// The icon as an ICO file holding one 32 × 32 PNG image.
const std::string& ico();

// GET /favicon.ico
web::Response favicon(web::Request& r);

}  // namespace programmsymbol
