#pragma once
// The setup assistant: GET and POST /einrichtung.
#include <nlohmann/json_fwd.hpp>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "lib/web/app.hpp"

namespace einrichtung {

// What the page shows, from the settings, the houses in id order and the calendar
// information; it reads and stores nothing.
nlohmann::ordered_json assistent_kontext(const kern::Einstellungen& s, const kern::Rows& houses,
                                         const nlohmann::ordered_json& kal);

// `anzahl_haeuser` as posted: a whole number (blanks around it allowed) within 1..MAX_HAEUSER;
// anything else gives 1.
int anzahl_haeuser(std::string_view feld);

web::Response einrichtung(web::Request& req);

}  // namespace einrichtung
