#include "setup/dateien.hpp"

#include "core/pfade.hpp"
#include "lib/platform/atomic_file.hpp"
#include "lib/web/request.hpp"

namespace fs = std::filesystem;

namespace einrichtung {

namespace {

fs::path bild_ordner() {
    std::error_code ec;
    if (fs::equivalent(kern::DATEN_DIR, kern::BASE, ec))
        return kern::BASE / "static" / "wasserzeichen";
    return kern::DATEN_DIR / "wasserzeichen";
}

}  // namespace

fs::path agb_pfad(std::string_view lang) {
    return kern::DATEN_DIR / "agb" / ("AGB_" + std::string(lang) + ".pdf");
}

std::optional<fs::path> bild_datei(int64_t hid) {
    const fs::path p = bild_ordner() / ("haus_" + std::to_string(hid) + ".jpg");
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return p;
    return std::nullopt;
}

}  // namespace einrichtung

namespace einrichtung {

void bild_aendern(int64_t hid, const web::Request& req) {
    const std::string p = "h" + std::to_string(hid) + "_";
    if (!req.form.get(p + "wz_entfernen").empty())
        if (const auto alt = bild_datei(hid)) fs::remove(*alt);
}

void agb_schreiben(std::string_view lang, std::string_view inhalt) {
    const fs::path ziel = agb_pfad(lang);
    fs::create_directories(ziel.parent_path());
    platform::write_file_atomic(ziel, inhalt);
}

}  // namespace einrichtung
