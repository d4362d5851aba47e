/*
 * Handles the changes to a booking's price from the documents side: extra positions, a daily flat
 * rate and a total flat price. Each handler writes its change, sets a flash message and leaves
 * through zurueck_nach_position. That last step has to follow the write, because it may rebuild a
 * document's snapshot, which should contain the new figures.
 */
#include "documents/positionen_routen.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/datenbank.hpp"
#include "core/flash.hpp"
#include "core/transaktion.hpp"
#include "documents/schnappschuss.hpp"
#include "language/format.hpp"
#include "language/parse.hpp"
#include "lib/web/app.hpp"
#include "pricing/positionen.hpp"

namespace dokumente {

namespace {

// At most 18 digits pass, which fits into 64 bits, so the std::stoll that follows cannot overflow.
bool nur_ziffern(const std::string& s) {
    return !s.empty() && s.size() < 19 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A price typed in German notation; nothing when it does not read.
std::optional<double> betrag(const std::string& s) {
    return i18n::fnum(i18n::Wert(s));
}

// Sets or clears one price column; `spalte` is one of two fixed names.
std::optional<double> preis_setzen(const web::Request& r, int64_t bid, const char* spalte) {
    // Stays empty when `entfernen` is filled in, when the text does not read, or when the price is
    // zero or less; the column is then set to null. The column name is joined into the statement,
    // so `spalte` must remain a literal from the code, while the values are bound.
    std::optional<double> v;
    if (r.form.get("entfernen").empty()) v = betrag(r.form.get(spalte));
    if (v && !(*v > 0)) v.reset();
    kern::ex(std::string("UPDATE bookings SET ") + spalte + "=? WHERE id=?", {v, bid});
    return v;
}

std::string eur(double x) {
    return i18n::eur(i18n::Wert(x));
}

// The way back: the document named by the field `dokument` (of booking `bid`) gets a new
// snapshot and its page is shown at "#positionen"; otherwise the booking page at "#kosten".
web::Response zurueck_nach_position(const web::Request& r, int64_t bid) {
    // An empty or non-numeric field simply means that the user came from the booking page.
    const std::string feld = r.form.get("dokument");
    if (nur_ziffern(feld)) {
        const int64_t did = std::stoll(feld);
        const bool gefunden = kern::transaktion([&](sql::Connection& con) {
            const kern::Bindung bindung(con);
            // The booking is part of the condition, so the id of another booking's document counts
            // as not found and its snapshot is left alone.
            const auto d =
                kern::q1("SELECT * FROM documents WHERE id=? AND booking_id=?", {did, bid});
            if (!d) return false;
            if (const auto b = kern::q1("SELECT * FROM bookings WHERE id=?", {bid})) {
                // Keeps the document's kind and the language it was stored in. If no snapshot can
                // be built, the old data stays and the page is shown all the same.
                const auto x = dokument_daten(*b, (*d)["art"].str(), gespeicherte_sprache(*d));
                if (x) kern::ex("UPDATE documents SET daten=? WHERE id=?", {als_text(*x), did});
            }
            return true;
        });
        if (gefunden)
            return web::redirect(web::url_for(
                "dokument", {{"did", std::to_string(did)}, {"_anchor", "positionen"}}));
    }
    return web::redirect(
        web::url_for("buchung", {{"bid", std::to_string(bid)}, {"_anchor", "kosten"}}));
}

}  // namespace

web::Response position_neu(web::Request& r) {
    const int64_t bid = r.view_int("bid");
    const auto zeilen =
        preise::positionen_aus_formular(r.form.getlist("pos_typ"), r.form.getlist("pos_text"),
                                        r.form.getlist("pos_menge"), r.form.getlist("pos_preis"));
    // The booking is checked before the empty form, so an unknown booking gives a 404 in either
    // case. Reading the highest `sort` and inserting share one transaction, so the number still
    // holds when the rows go in.
    kern::transaktion([&](sql::Connection& con) {
        if (!con.query_one("SELECT id FROM bookings WHERE id=?", {bid})) throw web::HttpError(404);
        if (zeilen.empty()) return;
        const auto m =
            con.query_one("SELECT MAX(sort) m FROM positionen WHERE booking_id=?", {bid});
        // MAX gives one row even without positions, with null in it, so `m` can be read and the
        // first entry gets 1. All rows of one form share the number: after a highest value of 4
        // they all get 5.
        const int64_t sort = (*m)["m"].is_null() ? 1 : (*m)["m"].as_int() + 1;
        for (const auto& z : zeilen)
            con.execute(
                "INSERT INTO positionen(booking_id, typ, text, menge, preis, sort) "
                "VALUES(?,?,?,?,?,?)",
                {bid, z.typ, z.text, z.menge.wert, z.preis.wert, sort});
    });
    if (zeilen.empty())
        kern::flash("Bitte einen Betrag eingeben.", "err");
    else
        kern::flash("Position hinzugefügt.", "ok");
    return zurueck_nach_position(r, bid);
}

web::Response position_loeschen(web::Request& r) {
    const int64_t bid = r.view_int("bid");
    // Requires the position to belong to the booking in the path; otherwise nothing is deleted.
    kern::ex("DELETE FROM positionen WHERE id=? AND booking_id=?", {r.view_int("pid"), bid});
    kern::flash("Position entfernt.", "ok");
    return zurueck_nach_position(r, bid);
}

web::Response tagespauschale_setzen(web::Request& r) {
    const int64_t bid = r.view_int("bid");
    // The condition asks whether a price was stored, as preis_setzen returns nothing after
    // clearing the column.
    if (const auto v = preis_setzen(r, bid, "tagespauschale"))
        kern::flash("Langzeit-Tagespauschale " + eur(*v) + " pro Tag gesetzt.", "ok");
    else
        kern::flash("Tagespauschale entfernt – es gilt wieder der Preis pro Nacht.", "ok");
    return zurueck_nach_position(r, bid);
}

// Works like tagespauschale_setzen but on the column for the whole stay; neither handler touches
// the other's column.
web::Response pauschale_setzen(web::Request& r) {
    const int64_t bid = r.view_int("bid");
    if (const auto v = preis_setzen(r, bid, "pauschale"))
        kern::flash("Pauschalpreis " + eur(*v) + " gesetzt.", "ok");
    else
        kern::flash("Pauschalpreis entfernt – es gilt wieder der Preis pro Nacht.", "ok");
    return zurueck_nach_position(r, bid);
}

}  // namespace dokumente
