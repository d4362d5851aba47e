// The three places a guest's language is changed from: a booking, the guest, a document.
#include "documents/sprache_routen.hpp"
#include "core/datenbank.hpp"
#include "core/kern.hpp"
#include "documents/sprache.hpp"
#include "language/texte.hpp"
#include "lib/web/app.hpp"
#include "lib/web/url.hpp"

namespace dokumente {

namespace {

// A form without the field means German.
std::string neue_sprache(const web::Request& r) {
    return i18n::norm(r.form.get("sprache", "de"));
}

// Only a path on this server: "//host" and full addresses would lead elsewhere.
web::Response weiter_oder(const web::Request& r, const std::string& sonst) {
    // `sonst` is the page to go to when the form's target is refused.
    const std::string w = r.form.get("weiter");
    return web::redirect(web::is_local_path(w) ? w : sonst);
}

}  // namespace

web::Response buchung_sprache(web::Request& r) {
    const int64_t bid = r.view_int("bid");
    const auto b = kern::q1("SELECT * FROM bookings WHERE id=?", {bid});
    // Checked before anything is written, so an unknown booking changes no language.
    if (!b) throw web::HttpError(404);
    const std::string lang = neue_sprache(r);
    // The inner call runs first and does the update; its count feeds the notice. Passing `bid`
    // includes this booking's documents even after the guest has left.
    sprache_meldung(lang, sprache_uebernehmen((*b)["guest_id"].as_int(), lang, bid));
    return weiter_oder(r, web::url_for("buchung", {{"bid", std::to_string(bid)}}));
}

web::Response gast_sprache(web::Request& r) {
    const int64_t gid = r.view_int("gid");
    if (!kern::q1("SELECT id FROM guests WHERE id=?", {gid})) throw web::HttpError(404);
    const std::string lang = neue_sprache(r);
    // No booking is named here, so only documents of stays ending today or later are rebuilt.
    sprache_meldung(lang, sprache_uebernehmen(gid, lang));
    return weiter_oder(r, web::url_for("gast", {{"gid", std::to_string(gid)}}));
}

web::Response dokument_sprache(web::Request& r) {
    const int64_t did = r.view_int("did");
    const auto d = kern::q1("SELECT * FROM documents WHERE id=?", {did});
    if (!d) throw web::HttpError(404);
    // The guest is reached through the document's booking, so both rows must exist.
    const auto b = kern::q1("SELECT * FROM bookings WHERE id=?", {(*d)["booking_id"]});
    if (!b) throw web::HttpError(404);
    const std::string lang = neue_sprache(r);
    sprache_meldung(lang,
                    sprache_uebernehmen((*b)["guest_id"].as_int(), lang, (*b)["id"].as_int()));
    // Unlike the other two routes this one ignores `weiter` and returns to the document.
    return web::redirect(web::url_for("dokument", {{"did", std::to_string(did)}}));
}

}  // namespace dokumente
