// Receipt files beside the data: one folder per month, the entry's id in the name.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "cashbook/formular.hpp"
#include "cashbook/kassenbuch.hpp"
#include "cashbook/routen.hpp"
#include "core/datenbank.hpp"
#include "core/flash.hpp"
#include "language/format.hpp"
#include "language/parse.hpp"
#include "lib/platform/atomic_file.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/static_files.hpp"

namespace kassenbuch {

namespace {

// "C:\scans\Rechnung.PDF" gives the base "Rechnung.PDF", the stem "Rechnung" and the extension
// ".pdf".
struct Name {
    std::string basis;   // after the last "/" or "\"
    std::string stamm;   // without the extension
    std::string endung;  // lower case with its dot; empty when there is none
};

// A client may send its whole path; dots that start the name begin no extension.
Name zerlegen(const std::string& gesendet) {
    Name n;
    const std::string s = text::valid_utf8(gesendet);
    const size_t schnitt = s.find_last_of("/\\");
    n.basis = schnitt == std::string::npos ? s : s.substr(schnitt + 1);
    const size_t punkt = n.basis.rfind('.');
    const size_t erstes = n.basis.find_first_not_of('.');
    // There must be a character other than a dot before the last dot. For ".pdf" the first such
    // character is at 1 and the last dot at 0, so the whole name is the stem and the extension
    // stays empty.
    if (punkt != std::string::npos && erstes != std::string::npos && erstes < punkt) {
        n.stamm = n.basis.substr(0, punkt);
        n.endung = text::to_lower(n.basis.substr(punkt));
    } else {
        n.stamm = n.basis;
    }
    return n;
}

// Compares exactly, so it depends on zerlegen having lowered the extension and kept its dot.
bool erlaubt(const std::string& endung) {
    return std::find(BELEG_ENDUNGEN.begin(), BELEG_ENDUNGEN.end(), endung) != BELEG_ENDUNGEN.end();
}

// A run of foreign characters becomes one underscore, so "a?*b" turns into "a_b", and slashes do
// not survive into the path. The cut at 60 counts code points, not bytes, so an umlaut is never
// split. A stem with nothing left becomes "Beleg".
std::string gesaeubert(const std::string& stamm) {
    static const text::Regex fremd("[^\\w.\\-äöüÄÖÜß ]+");
    std::string s = fremd.sub(stamm, "_");
    const size_t a = s.find_first_not_of(' ');
    s = a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
    s = std::string(text::first_code_points(s, 60));
    return s.empty() ? "Beleg" : s;
}

}  // namespace

// Returns the path relative to the receipt folder; recording it in the entry is the caller's task.
// Without an upload the result is empty and silent, with a refused extension it is empty and a
// message is flashed.
std::optional<std::string> beleg_speichern(const web::Request& r, long long kid,
                                           const text::Date& datum) {
    const web::FileUpload* f = r.file("beleg");
    if (!f || f->filename.empty()) return std::nullopt;
    const Name n = zerlegen(f->filename);
    if (!erlaubt(n.endung)) {
        kern::flash("Beleg „" + n.basis + "“ nicht gespeichert – erlaubt sind PDF und Bilder.",
                    "err");
        return std::nullopt;
    }
    // The folder follows the date passed in, not the day of the upload.
    const std::string monat = datum.iso().substr(0, 7);
    std::filesystem::create_directories(BELEG_DIR / monat);
    char id[32];
    // Padded to at least five digits: entry 42 of March 2024 gives "2024-03/00042_Rechnung.pdf".
    // Longer ids keep all their digits.
    std::snprintf(id, sizeof id, "%05lld", kid);
    const std::string pfad = monat + "/" + id + "_" + gesaeubert(n.stamm) + n.endung;
    platform::write_file_atomic(BELEG_DIR / pfad, f->data);
    return pfad;
}

web::Response kasse_beleg_hochladen(web::Request& r) {
    using json = nlohmann::ordered_json;
    const long long kid = r.view_int("kid");
    const auto row = kern::q1("SELECT * FROM kasse WHERE id=?", {kid});
    if (!row) return web::json({{"ok", false}, {"fehler", "Eintrag nicht gefunden."}}, 404);
    const web::FileUpload* f = r.file("beleg");
    // Tested before beleg_speichern, which would flash its own message for a wrong extension; here
    // the JSON answer alone tells the sender.
    if (!f || !erlaubt(zerlegen(f->filename).endung))
        return web::json(
            {{"ok", false}, {"fehler", "Bitte eine PDF-Datei oder ein Foto verwenden."}});
    const text::Date datum = i18n::pdate((*row)["datum"]);
    const auto pfad = beleg_speichern(r, kid, datum);
    if (!pfad)
        return web::json({{"ok", false}, {"fehler", "Beleg konnte nicht gespeichert werden."}});
    // The file is written before the row names it, so a failed write leaves the entry with its
    // earlier receipt.
    kern::ex("UPDATE kasse SET beleg=? WHERE id=?", {*pfad, kid});
    const std::string kat = (*row)["kategorie"].str();
    kern::flash("Beleg an „" + (kat.empty() ? std::string("Eintrag") : kat) + "“ vom " +
                    i18n::fmt_date(datum) + " angehängt.",
                "ok");
    return web::json(json{{"ok", true}});
}

web::Response kasse_beleg(web::Request& r) {
    const long long kid = r.view_int("kid");
    const auto row = kern::q1("SELECT beleg FROM kasse WHERE id=?", {kid});
    const std::string beleg = row ? (*row)["beleg"].str() : "";
    // An unknown entry and an entry without a receipt get the same answer.
    if (beleg.empty()) throw web::HttpError(404);
    web::Response res = web::send_file(r, BELEG_DIR, beleg);
    // Only answers that stand for the file carry its name; errors go out as they are. The name is
    // what follows the last slash, including the id prefix.
    if (res.status == 200 || res.status == 304)
        res.set_header("Content-Disposition",
                       web::content_disposition(beleg.substr(beleg.rfind('/') + 1), false));
    return res;
}

}  // namespace kassenbuch
