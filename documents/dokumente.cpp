/*
 * Creates, shows, refreshes and deletes the documents of a booking. Creating and refreshing share
 * one path: the booking row and a language go to dokument_daten, and the snapshot it returns is
 * stored as JSON. No snapshot means that meter readings are missing, which the handlers report
 * with a message instead of writing anything. The page is drawn from the stored snapshot, so a
 * changed booking reaches the letter only through a refresh, while deadlines, watermark and price
 * items are looked up on each view.
 */
#include "documents/dokumente.hpp"

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/flash.hpp"
#include "core/transaktion.hpp"
#include "documents/ausstellen.hpp"
#include "documents/fristen.hpp"
#include "documents/schnappschuss.hpp"
#include "documents/wasserzeichen.hpp"
#include "language/texte.hpp"
#include "lib/web/app.hpp"
#include "pricing/positionen.hpp"
#include "pricing/vorschlaege.hpp"

namespace dokumente {

namespace {

web::Response zum_dokument(int64_t did, std::string_view anker = "") {
    web::Pairs v{{"did", std::to_string(did)}};
    if (!anker.empty()) v.emplace_back("_anchor", std::string(anker));
    return web::redirect(web::url_for("dokument", v));
}

sql::Row dokument_oder_404(const web::Request& r) {
    const auto d = kern::q1("SELECT * FROM documents WHERE id=?", {r.view_int("did")});
    if (!d) throw web::HttpError(404);
    return *d;
}

}  // namespace

// An explicit wish wins over the guest's language. Both pass through norm, as does the empty
// string used when the booking has no guest row.
std::string sprache_fuer(const sql::Row& b, std::string_view wunsch) {
    if (!wunsch.empty()) return i18n::norm(wunsch);
    const auto g = kern::q1("SELECT sprache FROM guests WHERE id=?", {b["guest_id"]});
    return i18n::norm(g ? (*g)["sprache"].str() : "");
}

// Leads to the "verbrauch" section of the booking page. The mail shortcut uses it too.
web::Response ohne_zaehlerstaende(int64_t bid) {
    kern::flash(
        "Für die Nebenkostenabrechnung bitte zuerst die Zählerstände (Anreise und Abreise) "
        "eintragen.",
        "err");
    return web::redirect(
        web::url_for("buchung", {{"bid", std::to_string(bid)}, {"_anchor", "verbrauch"}}));
}

// Brings the newest document of the kind up to date, or issues the first one. The kind is not
// checked here, so callers run ist_art beforehand. An empty result stands for a missing booking as
// well as for a missing snapshot; a caller that must tell them apart checks the booking first.
std::optional<sql::Row> dokument_sicherstellen(int64_t bid, std::string_view art,
                                               std::string_view lang) {
    const auto b = kern::q1("SELECT * FROM bookings WHERE id=?", {bid});
    if (!b) return std::nullopt;
    const auto x = dokument_daten(*b, art, sprache_fuer(*b, lang));
    if (!x) return std::nullopt;
    return dokument_schreiben(bid, art, *x);
}

// Unlike dokument_sicherstellen this adds a new row each time, even if the kind exists already.
// With two invoices dated 2025, numbered up to 002, a further one that year becomes "R-2025-003".
std::optional<int64_t> dokument_neu(int64_t bid, std::string_view art, std::string_view lang) {
    if (!ist_art(art)) return std::nullopt;
    const auto b = kern::q1("SELECT * FROM bookings WHERE id=?", {bid});
    if (!b) return std::nullopt;
    const auto x = dokument_daten(*b, art, sprache_fuer(*b, lang));
    if (!x) return std::nullopt;
    return dokument_ausstellen(bid, art, *x);
}

web::Response dokument_erstellen(web::Request& r) {
    const int64_t bid = r.view_int("bid");
    const std::string art = r.view_str("art");
    if (!ist_art(art)) throw web::HttpError(404);
    // Checked here because dokument_neu returns the same empty result for a missing booking as for
    // missing readings.
    if (!kern::q1("SELECT id FROM bookings WHERE id=?", {bid})) throw web::HttpError(404);
    const auto did = dokument_neu(bid, art, r.form.get("sprache"));
    if (!did) return ohne_zaehlerstaende(bid);
    return zum_dokument(*did);
}

web::Response dokument(web::Request& r) {
    const sql::Row d = dokument_oder_404(r);
    // an unreadable snapshot leaves the letter out and asks for a refresh instead
    const std::optional<json> gespeichert = gespeicherte_daten(d);
    // An empty object stands in for the unreadable snapshot, so the language lookup and the
    // template still get an object; "nicht_lesbar" tells the template the difference.
    const json x = gespeichert.value_or(json::object());
    const kern::Einstellungen s = kern::get_settings();
    const std::string frist = dokument_frist(d, s).iso();
    const auto b = kern::q1("SELECT * FROM bookings WHERE id=?", {d["booking_id"]});
    // Stays at its defaults for kinds other than an offer; the unset deadline then becomes an
    // empty string.
    Angebotsanzahlung anz;
    if (d["art"].str() == "angebot") anz = anzahlung_angebot(d, s);

    // Null unless the booking exists and its house has a watermark file. The page also works for a
    // document whose booking is gone: no items, and `b` is null.
    json wz_url = nullptr;
    json positionen = json::array();
    if (b) {
        const int64_t hid = (*b)["house_id"].as_int();
        if (wasserzeichen_datei(hid))
            wz_url = web::url_for("wasserzeichen_bild", {{"hid", std::to_string(hid)}});
        for (const auto& p : preise::positionen_von((*b)["id"].as_int()))
            positionen.push_back(p.to_json());
    }
    json einstellungen = json::object();
    for (const auto& [k, v] : s) einstellungen[k] = v;
    // Forms whose routes are not there yet are left out rather than lead to a 404.
    json gebunden = json::object();
    for (const char* e : {"dokument_mail", "dokument_sprache", "wasserzeichen_bild"})
        gebunden[e] = r.app && r.app->is_bound(e);

    return web::render_template("dokument.html",
                                {{"d", d.to_json()},
                                 {"x", x},
                                 {"s", std::move(einstellungen)},
                                 {"frist", frist},
                                 {"anz", anz.betrag},
                                 {"anz_frist", anz.frist ? anz.frist->iso() : std::string()},
                                 {"L", sprache_von(x)},
                                 {"b", b ? b->to_json() : json(nullptr)},
                                 {"wz_url", std::move(wz_url)},
                                 {"positionen", std::move(positionen)},
                                 {"vorschlaege", preise::vorschlaege()},
                                 {"gebunden", std::move(gebunden)},
                                 {"nicht_lesbar", !gespeichert}});
}

// Keeps number, date and the document's own stored language; only `daten` is replaced. It works on
// the document with this id, whereas dokument_sicherstellen picks the newest of its kind.
web::Response dokument_aktualisieren(web::Request& r) {
    const int64_t did = r.view_int("did");
    // Read, rebuild and overwrite under one write lock: a deletion in between cannot be
    // overwritten by a stale row.
    const auto nummer = kern::transaktion([&](sql::Connection& con) -> std::optional<std::string> {
        const kern::Bindung bindung(con);
        const auto d = kern::q1("SELECT * FROM documents WHERE id=?", {did});
        // Throwing inside the lambda rolls the transaction back before the 404 reaches the caller.
        if (!d) throw web::HttpError(404);
        const auto b = kern::q1("SELECT * FROM bookings WHERE id=?", {(*d)["booking_id"]});
        if (!b) throw web::HttpError(404);
        const auto x = dokument_daten(*b, (*d)["art"].str(), gespeicherte_sprache(*d));
        // Leaves before the UPDATE, so the old snapshot remains when no new one can be built.
        if (!x) return std::nullopt;
        kern::ex("UPDATE documents SET daten=? WHERE id=?", {als_text(*x), did});
        return (*d)["nummer"].str();
    });
    // A non-empty "still" field suppresses only the success message; the failure is shown in
    // either case.
    if (!nummer)
        kern::flash("Dokument konnte nicht aktualisiert werden (Zählerstände fehlen).", "err");
    else if (r.form.get("still").empty())
        kern::flash(*nummer + " wurde mit den aktuellen Preisen neu berechnet.", "ok");
    return zum_dokument(did);
}

web::Response dokument_loeschen(web::Request& r) {
    // The row is read before deleting, because the redirect needs its booking id and an unknown
    // document should give a 404.
    const sql::Row d = dokument_oder_404(r);
    kern::ex("DELETE FROM documents WHERE id=?", {d["id"]});
    kern::flash("Dokument gelöscht.", "ok");
    return web::redirect(web::url_for("buchung", {{"bid", d["booking_id"].str()}}));
}

}  // namespace dokumente
