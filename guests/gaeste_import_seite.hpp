#pragma once
// The two pages of the guest import: upload with preview, and the takeover.
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace gaeste_import {

// Larger uploads are refused before reading (the workbook reader caps inflated parts too).
inline constexpr size_t MAX_UPLOAD = size_t(50) << 20;

web::Response gaeste_import_seite(web::Request& r);        // GET, POST /gaeste/import
web::Response gaeste_import_uebernehmen(web::Request& r);  // POST /gaeste/import/uebernehmen

}  // namespace gaeste_import
