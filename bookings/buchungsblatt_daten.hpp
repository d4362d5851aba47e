#pragma once
// The landlord's booking sheet: the record of one stay and its PDF download.
#include <nlohmann/json_fwd.hpp>

#include "lib/db/sqlite.hpp"
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace buchungen {

// Every value of the sheet, from the booking row and what belongs to it; reads only.
nlohmann::ordered_json buchungsblatt_daten(const sql::Row& b);

// GET /buchung/<bid>/uebersicht.pdf; `download=1` as an attachment, else inline.
web::Response buchung_pdf(web::Request& r);

}  // namespace buchungen
