/*
 * Answers the request for one booking by loading its row, guest and house, computing prices, open
 * payments, deadlines and utility figures from them, and passing everything to one template as
 * JSON. Positions and, where needed, seasons go into a shared store first, which then feeds both
 * the displayed price lines and the open payments. The handler itself issues only SELECTs; the
 * forms on the page post to other routes.
 */
#include "bookings/seite.hpp"

#include "bookings/formular_daten.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "language/parse.hpp"
#include "language/texte.hpp"
#include "language/ui_sprache.hpp"
#include "language/vorlagen.hpp"
#include "lib/text/date.hpp"
#include "lib/web/app.hpp"
#include "payments/betraege.hpp"
#include "payments/fristen.hpp"
#include "payments/teilzahlungen.hpp"
#include "pricing/kaution.hpp"
#include "pricing/nebenkosten.hpp"
#include "pricing/positionen.hpp"
#include "pricing/preise.hpp"
#include "pricing/verbrauch.hpp"
#include "pricing/vorschlaege.hpp"

namespace buchungen {

using json = nlohmann::ordered_json;

namespace {

// Starts from an explicit array so that no rows give an empty list in the template, not null.
json zeilen(const kern::Rows& rows) {
    json a = json::array();
    for (const auto& r : rows) a.push_back(r.to_json());
    return a;
}

}  // namespace

web::Response buchung(web::Request& r) {
    const int64_t bid = r.view_int("bid");
    const auto b = kern::q1("SELECT * FROM bookings WHERE id=?", {bid});
    // An unknown booking is the visitor's wrong address and gives 404. A booking whose guest or
    // house row is absent gives 500 below, because the code after it dereferences both without
    // asking again.
    if (!b) throw web::HttpError(404);
    const auto g = kern::q1("SELECT * FROM guests WHERE id=?", {(*b)["guest_id"]});
    const auto h = kern::q1("SELECT * FROM houses WHERE id=?", {(*b)["house_id"]});
    if (!g || !h) throw web::HttpError(500);
    const kern::Einstellungen s = kern::get_settings();

    // Positions and seasons are read once; both price lists are built from them in memory.
    const std::vector<sql::Row> positionen = preise::positionen_von(bid);
    // Must be filled before build_lines and offene_zahlungen, which both take it. Taking the entry
    // for bid creates it even when the booking has no positions, so an empty list is stored
    // instead of no entry.
    preise::Preisvorrat vorrat;
    auto& pos = vorrat.positionen[bid];
    for (const auto& p : positionen) pos.push_back(preise::position_aus(p));
    const long long hid = (*b)["house_id"].as_int();
    // Seasons are read only if the booking's own values call for them; otherwise the store holds
    // no entry for this house.
    if (preise::braucht_saisons(preise::buchungswerte(*b)))
        vorrat.saisons[hid] = preise::saisons_aus(preise::saisons(hid));
    // the landlord reads the lines in the interface language (the letters keep the guest's)
    const std::string l = ui_sprache::aktuell();
    // The lines are built for the "rechnung" case, as in reisepreis, but with the interface
    // language and the prepared store. The totals below come from these same lines, so the table
    // and its sum agree.
    const preise::Preiszeilen lines = preise::build_lines(*b, *h, s, "rechnung", l, vorrat);
    const preise::Summen tot = preise::totals(lines, preise::anz_abzug(*b, s));
    const kern::Rows docs =
        kern::q("SELECT * FROM documents WHERE booking_id=? ORDER BY id DESC", {bid});
    // Uses the same store as the lines above, so the open amounts rest on the positions shown on
    // the page.
    const auto [anz_offen, rest_offen] = zahlungen::offene_zahlungen(*b, *h, s, vorrat);
    const json fr = zahlungen::to_json(zahlungen::fristen(*b, s));

    const bool nk_modus = preise::nk_modus(s);
    const auto nk = preise::nk_abrechnung(*b, s, l);
    const auto verbrauch = preise::nk_verbrauch(*b);
    json kaution = nullptr;
    // Without the utility mode the deposit stays null and is not calculated. With it, the figure
    // comes from the house, the number of persons and the nights, and only the second part of the
    // result is shown.
    if (nk_modus)
        kaution = kaution::to_json(
            kaution::kaution_berechnen(hid, kaution::personen(*b), i18n::nights(*b), &s).second);
    // The ordered JSON type keeps the names in the sequence vorlagen_namen supplies them.
    json vorlagen = json::object();
    for (const auto& [k, v] : i18n::vorlagen_namen()) vorlagen[k] = v;

    // Utility settlement and consumption are optional results and reach the template as null when
    // there is none, so their keys are present either way.
    return web::render_template(
        "buchung.html", {{"fr", fr},
                         {"nk", nk ? preise::to_json(*nk) : json(nullptr)},
                         {"nk_modus", nk_modus},
                         {"verbrauch", verbrauch ? preise::to_json(*verbrauch) : json(nullptr)},
                         {"tz", zahlungen::to_json(zahlungen::teilzahlungen_von(bid))},
                         {"kaution", std::move(kaution)},
                         {"kaution_anpassbar", kaution::kaution_anpassbar(*b)},
                         {"positionen", zeilen(positionen)},
                         {"vorschlaege", preise::vorschlaege()},
                         {"b", b->to_json()},
                         {"g", g->to_json()},
                         {"h", h->to_json()},
                         {"n", i18n::nights(*b)},
                         {"u", preise::to_json(preise::utility_calc(*b))},
                         {"lines", preise::to_json(lines)},
                         {"tot", preise::to_json(tot)},
                         {"docs", zeilen(docs)},
                         {"lang", i18n::norm((*g)["sprache"].str())},
                         {"anz_offen", anz_offen},
                         {"rest_offen", rest_offen},
                         {"heute", text::today().iso()},
                         {"vorlagen", std::move(vorlagen)},
                         // Forms appear once their routes are there; deletion returns to the list.
                         {"nachrichten", r.app && r.app->is_bound("nachricht")},
                         {"loeschen_moeglich", r.app && r.app->is_bound("buchungen")},
                         {"dokumentformulare", r.app && r.app->is_bound("dokument_erstellen")},
                         {"mailformulare", r.app && r.app->is_bound("dokument_mail")},
                         {"positionsformulare", r.app && r.app->is_bound("position_neu")},
                         {"zahlungsformulare", r.app && r.app->is_bound("teilzahlung_neu") &&
                                                   r.app->is_bound("teilzahlung_loeschen") &&
                                                   r.app->is_bound("zahlung_bezahlt")}});
}

}  // namespace buchungen
