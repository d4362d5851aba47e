/*
 * Applies the file parts of the settings form: a house's picture is removed or replaced, and a
 * language's terms PDF is written at the path `agb_pfad` builds.
 */
#include "setup/dateien.hpp"

#include <exception>

#include "core/flash.hpp"
#include "documents/agb.hpp"
#include "documents/wasserzeichen.hpp"
#include "lib/platform/atomic_file.hpp"
#include "lib/web/request.hpp"

namespace fs = std::filesystem;

namespace einrichtung {

fs::path agb_pfad(std::string_view lang) {
    return dokumente::agb_dir() / ("AGB_" + std::string(lang) + ".pdf");
}

void bild_aendern(int64_t hid, const web::Request& req) {
    // The prefix keeps the fields of several houses apart in one form: house 7 uses
    // "h7_wasserzeichen".
    const std::string p = "h" + std::to_string(hid) + "_";
    // Runs before the upload, or ticking removal would delete the new picture. An error while
    // removing is not caught here and skips the upload.
    if (!req.form.get(p + "wz_entfernen").empty())
        if (const auto alt = dokumente::wasserzeichen_datei(hid)) fs::remove(*alt);
    const web::FileUpload* datei = req.file(p + "wasserzeichen");
    // Browsers send a file field left blank with an empty file name.
    if (!datei || datei->filename.empty()) return;
    try {
        dokumente::wasserzeichen_speichern(hid, datei->data);
    } catch (const std::exception&) {
        // the name exactly as typed: it is what the landlord sees in the form
        kern::flash("Das Bild für " + req.form.get(p + "name") +
                        " konnte nicht gelesen werden (bitte JPG oder PNG).",
                    "err");
    }
}

void agb_schreiben(std::string_view lang, std::string_view inhalt) {
    const fs::path ziel = agb_pfad(lang);
    fs::create_directories(ziel.parent_path());
    platform::write_file_atomic(ziel, inhalt);
}

}  // namespace einrichtung
