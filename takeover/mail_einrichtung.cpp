/*
 * Copies the entries of a prepared mail file whose names start with "gast_" into the settings,
 * replacing stored values, then deletes the file. No marker is kept: the missing file is what
 * stops a second run.
 */
#include "takeover/mail_einrichtung.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/datenbank.hpp"
#include "core/fehler.hpp"
#include "core/geheimnisse.hpp"
#include "core/import_datei.hpp"
#include "takeover/json_datei.hpp"
#include "takeover/marke.hpp"

namespace uebernahme {

void mail_einrichtung_uebernehmen() {
    const std::filesystem::path datei = kern::MAIL_EINRICHTUNG();
    if (!datei_da(datei)) return;
    const Json j = json_lesen(datei);
    if (!j.is_object()) throw Fehler("Datei „mail_einrichtung.json“ enthält kein JSON-Objekt.");
    {
        sql::Connection con = kern::db();
        for (const auto& [name, wert] : j.items())
            if (name.rfind("gast_", 0) == 0) {
                std::string v = klartext(wert);
                // the password never rests in the clear, as the settings page stores it
                if (name == "gast_passwort" && !v.empty())
                    v = geheimnisse::passwort_schuetzen(v);
                con.execute("INSERT OR REPLACE INTO settings(key,value) VALUES(?,?)", {name, v});
            }
        // The commit comes before the removal, so an error up to here leaves the file in place for
        // another try.
        con.commit();
    }
    std::filesystem::remove(datei);
}

}  // namespace uebernahme
