#pragma once
// Start-up database work: schema, migrations, defaults, and the start-up steps that
// later subsystems plug in.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "lib/db/sqlite.hpp"

namespace kern {

// The start-up steps of other subsystems, a slot of the core handle (Kern::start_schritte).
// An empty step is not built (yet) and is skipped.
struct StartSchritte {
    std::function<void(sql::Connection&)> wasserzeichen_vorgabe;  // on the start-up connection
    std::function<void()> texte_laden;
    std::function<void()> kalender_dateien_schreiben;
    std::function<void()> mail_einrichtung_uebernehmen;
    std::function<void()> excel_buchungen_import;
    std::function<void()> nk_excel_import;
    std::function<void()> nk_personen_korrigieren;
    // Gives the number of changed bookings.
    std::function<std::size_t(std::string_view grund)> kautionen_anpassen;
};

// 16 characters of URL-safe Base64 from 12 secure random bytes.
std::string neues_token();

// Prepares the database for the running program. Throws Fehler when DB is no database.
void init_db();

}  // namespace kern
