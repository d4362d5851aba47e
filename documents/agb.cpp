/*
 * Finds the terms PDF for a language and serves it: the lookup tries the normalised language
 * first, then German, and the download name follows the file found rather than the language asked
 * for.
 */
#include "documents/agb.hpp"

#include "core/pfade.hpp"
#include "language/texte.hpp"
#include "lib/platform/read_file.hpp"

namespace dokumente {

namespace fs = std::filesystem;

fs::path agb_dir() {
    return kern::DATEN_DIR / "agb";
}

std::string agb_name(std::string_view lang) {
    if (lang == "nl") return "Algemene_voorwaarden_en_privacy.pdf";
    if (lang == "en") return "Terms_and_Privacy.pdf";
    return "AGB_und_Datenschutz.pdf";
}

std::optional<std::pair<fs::path, std::string>> agb_datei(std::string_view lang) {
    const std::string l = i18n::norm(lang);
    for (const std::string& code : {l, std::string("de")}) {
        fs::path p = agb_dir() / ("AGB_" + code + ".pdf");
        std::error_code ec;
        // With the error_code overload a failing check counts as "not there" instead of throwing.
        if (fs::exists(p, ec)) return std::pair(std::move(p), agb_name(code));
    }
    return std::nullopt;
}

web::Response agb_pdf(web::Request& r) {
    const auto f = agb_datei(r.view_str("lang"));
    if (!f) throw web::HttpError(404);
    const auto daten = platform::read_file(f->first);
    // The file existed a moment ago, so failing to read it is a server error, not a 404.
    if (!daten) throw std::runtime_error("AGB-Datei nicht lesbar: " + f->first.string());
    return web::bytes(*daten, "application/pdf", f->second, false);
}

}  // namespace dokumente
