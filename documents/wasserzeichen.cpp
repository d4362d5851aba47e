/*
 * Keeps one picture per house on disk and produces the pale version from it on each request, so a
 * new strength setting takes effect without touching the stored file. Paths come from wz_dir and
 * haus_datei, which saving, reading and the start-up presets share. wasserzeichen_vorgabe records
 * the presets it has dealt with in a settings row, so a picture removed later is not put back.
 */
#include "documents/wasserzeichen.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "core/einstellungen.hpp"
#include "core/pfade.hpp"
#include "language/parse.hpp"
#include "lib/image/image.hpp"
#include "lib/platform/atomic_file.hpp"
#include "lib/platform/read_file.hpp"

namespace dokumente {

namespace fs = std::filesystem;

namespace {

// `name` appears both in the preset's file name and in the settings marker, so renaming it makes
// the preset count as new. `muster` is a LIKE pattern for the house name; `standard_id` is the
// house tried when no name fits.
struct Vorgabe {
    const char* name;
    const char* muster;
    int64_t standard_id;
};
constexpr std::array<Vorgabe, 2> WZ_VORGABEN = {
    {{"korsande", "%Korsande%", 2}, {"villa_orsela", "%Orsela%", 1}}};

fs::path haus_datei(int64_t hid) {
    return wz_dir() / ("haus_" + std::to_string(hid) + ".jpg");
}

}  // namespace

fs::path wz_dir() {
    if (kern::DATEN_DIR.string() == kern::BASE.string())
        return kern::BASE / "static" / "wasserzeichen";
    return kern::DATEN_DIR / "wasserzeichen";
}

std::optional<fs::path> wasserzeichen_datei(int64_t hid) {
    if (hid == 0) return std::nullopt;
    fs::path p = haus_datei(hid);
    // With an error code passed in, a failing file check counts as no picture instead of throwing.
    std::error_code ec;
    if (!fs::exists(p, ec)) return std::nullopt;
    return p;
}

void wasserzeichen_speichern(int64_t hid, std::string_view datei) {
    // Conversion comes first, so unreadable data throws before a folder or file is touched.
    const std::string jpeg = image::upright_rgb_jpeg(datei, 1600, 1600, {82, true});
    fs::create_directories(wz_dir());
    platform::write_file_atomic(haus_datei(hid), jpeg);
}

double blendfaktor(std::string_view staerke) {
    double p = i18n::fnum(i18n::Wert(staerke), 15);
    // Zero is replaced before the limits apply, so "0" gives 0.15 and not 0.03. "2" gives 0.03 and
    // "80" gives 0.60.
    if (p == 0) p = 15;
    return std::clamp(p, 3.0, 60.0) / 100.0;
}

std::optional<std::string> wasserzeichen_blass(int64_t hid, std::optional<std::string> staerke) {
    const auto p = wasserzeichen_datei(hid);
    if (!p) return std::nullopt;
    try {
        if (!staerke) staerke = kern::einstellung(kern::get_settings(), "wasserzeichen_staerke");
        const auto daten = platform::read_file(*p);
        if (!daten) return std::nullopt;
        return image::faded_jpeg(*daten, blendfaktor(*staerke), {85, false});
    } catch (...) {
        // a half-written or damaged picture: the letter goes without it
        return std::nullopt;
    }
}

void wasserzeichen_vorgabe(sql::Connection& con) {
    const auto zeile =
        con.query_one("SELECT value FROM settings WHERE key='wasserzeichen_vorgabe'");
    const std::string wert = zeile ? (*zeile)["value"].str() : "";
    std::set<std::string> erledigt;
    // Splits the marker at commas: "korsande,villa_orsela" gives two names. An empty marker skips
    // the loop.
    for (size_t a = 0; !wert.empty();) {
        const size_t k = wert.find(',', a);
        erledigt.insert(wert.substr(a, k == std::string::npos ? std::string::npos : k - a));
        if (k == std::string::npos) break;
        a = k + 1;
    }
    // an older marker (a date, say) stood for the first preset only
    if (!wert.empty() && std::none_of(WZ_VORGABEN.begin(), WZ_VORGABEN.end(),
                                      [&](const Vorgabe& v) { return erledigt.count(v.name); }))
        erledigt = {"korsande"};

    for (const Vorgabe& v : WZ_VORGABEN) {
        const fs::path quelle = wz_dir() / (std::string("vorgabe_") + v.name + ".jpg");
        // A preset whose file is absent, or for which no house is found below, stays unmarked and
        // is tried again at the next run.
        if (erledigt.count(v.name) || !fs::exists(quelle)) continue;
        auto haus = con.query_one("SELECT id FROM houses WHERE name LIKE ? ORDER BY id LIMIT 1",
                                  {v.muster});
        if (!haus) haus = con.query_one("SELECT id FROM houses WHERE id=?", {v.standard_id});
        if (!haus) continue;
        const fs::path ziel = haus_datei((*haus)["id"].as_int());
        // An existing picture is kept, yet the preset still counts as handled. The target folder
        // needs no creating, as the source lies in the same one.
        if (!fs::exists(ziel)) fs::copy_file(quelle, ziel);
        erledigt.insert(v.name);
    }
    std::string neu;
    // The set is sorted, so the same names always join to the same text and the comparison below
    // is reliable.
    for (const std::string& k : erledigt) neu += (neu.empty() ? "" : ",") + k;
    // an unchanged marker is not written again: a start without changes changes no data
    if (!zeile || neu != wert)
        con.execute(
            "INSERT OR REPLACE INTO settings(key, value) VALUES('wasserzeichen_vorgabe', ?)",
            {neu});
}

web::Response wasserzeichen_bild(web::Request& r) {
    const auto bytes = wasserzeichen_blass(r.view_int("hid"));
    if (!bytes) throw web::HttpError(404);
    web::Response res = web::bytes(*bytes, "image/jpeg");
    // The address stays the same when the photo or strength changes, so browsers must ask again
    // before reusing a copy.
    res.set_header("Cache-Control", "no-cache");
    return res;
}

}  // namespace dokumente
