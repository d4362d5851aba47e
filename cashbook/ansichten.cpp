// The month and year pages and the settings form of the month page.
#include <algorithm>
#include <string>

#include "cashbook/json.hpp"
#include "cashbook/kassenbuch.hpp"
#include "cashbook/routen.hpp"
#include "core/datenbank.hpp"
#include "core/flash.hpp"
#include "lib/text/date.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/app.hpp"

namespace kassenbuch {

namespace {

using json = nlohmann::ordered_json;

// No chosen house goes out as null, which the template can tell apart from an id.
json haus_json(std::optional<long long> haus) {
    return haus ? json(*haus) : json(nullptr);
}

json zeilen(const kern::Rows& rows) {
    json out = json::array();
    for (const sql::Row& r : rows) out.push_back(r.to_json());
    return out;
}

// The row whose id stands in the argument `feld`, or none if the argument is no id or the row does
// not exist. A table name cannot be bound as a parameter, so `tabelle` becomes part of the
// statement and must be a literal from the code, never request input; the id is bound.
std::optional<sql::Row> zeile_zum(const web::Request& r, const char* feld, const char* tabelle) {
    const std::optional<long long> id = ziffern_id(r.args.get(feld));
    if (!id) return std::nullopt;
    return kern::q1(std::string("SELECT * FROM ") + tabelle + " WHERE id=?", {*id});
}

}  // namespace

web::Response kasse(web::Request& r) {
    const text::Date heute = text::today();
    // The first seven characters, "YYYY-MM", sort as text in the order of the months; the std::min
    // below relies on that.
    const std::string jetzt = heute.iso().substr(0, 7);
    const std::string wunsch = r.args.get("monat");
    const std::string m = monat_darstellbar(wunsch) ? wunsch : jetzt;
    // A future month is capped at the current one, so paging ahead asks for nothing beyond today's
    // month. The call stands before eintraege so that whatever it writes is part of what is read.
    dauer_eintragen(std::min(m, jetzt));
    const std::optional<long long> haus = haus_param(r);
    const auto [von, bis] = monat_grenzen(m);
    const Periode d = eintraege(von, bis, haus);
    const auto bearbeiten = zeile_zum(r, "bearbeiten", "kasse");
    const auto dbearb = zeile_zum(r, "dauer", "kasse_dauer");
    const Einst e = einst();
    // The LEFT JOIN keeps rows without a house; their `haus` is null. Active ones come first.
    const json dauer =
        zeilen(kern::q("SELECT d.*, h.name AS haus FROM kasse_dauer d LEFT JOIN houses h ON "
                       "h.id=d.house_id ORDER BY d.aktiv DESC, d.typ, d.kategorie"));
    // `neu_datum` is the date offered for a new entry: today while the current month is shown,
    // otherwise the first of the shown month, so "2031-04" gives "2031-04-01".
    return web::render_template("kasse.html",
                                {{"m", m},
                                 {"monat_name", monat_text(m)},
                                 {"vor", naechster(m, -1)},
                                 {"nach", naechster(m, 1)},
                                 {"haus", haus_json(haus)},
                                 {"houses", zeilen(kern::q("SELECT * FROM houses ORDER BY id"))},
                                 {"d", periode_json(d)},
                                 {"e", einst_json(e)},
                                 {"bearbeiten", bearbeiten ? bearbeiten->to_json() : json(nullptr)},
                                 {"dbearb", dbearb ? dbearb->to_json() : json(nullptr)},
                                 {"heute", heute.iso()},
                                 {"neu_datum", m == jetzt ? heute.iso() : m + "-01"},
                                 {"dauer", dauer}});
}

web::Response kasse_jahr(web::Request& r) {
    const text::Date heute = text::today();
    const std::string jetzt = heute.iso().substr(0, 7);
    std::optional<long long> wunsch = ziffern_id(r.args.get("jahr"));
    // Four digits are required because the month texts are compared as strings; anything else
    // falls back to the current year.
    const int jahr =
        wunsch && *wunsch >= 1000 && *wunsch <= 9998 ? static_cast<int>(*wunsch) : heute.y;
    const std::optional<long long> haus = haus_param(r);
    // A past year is filled up to its December, the current or a later one only up to the current
    // month: for 2020 the argument is "2020-12".
    dauer_eintragen(std::min(std::to_string(jahr) + "-12", jetzt));
    const Jahr j = jahr_eintraege(jahr, haus, false);
    json monate = json::array();
    // The month names of this namespace start at index 0, while the number in the text starts at
    // 1: index 2 gives "2024-03" for the year 2024.
    for (size_t i = 0; i < 12; ++i) {
        char m[16];
        std::snprintf(m, sizeof m, "%d-%02zu", jahr, i + 1);
        monate.push_back({{"m", m},
                          {"name", MONATE[i]},
                          {"ein", j.monate[i].summe_ein},
                          {"aus", j.monate[i].summe_aus},
                          {"erg", j.monate[i].ergebnis}});
    }
    return web::render_template("kasse_jahr.html",
                                {{"jahr", jahr},
                                 {"haus", haus_json(haus)},
                                 {"houses", zeilen(kern::q("SELECT * FROM houses ORDER BY id"))},
                                 {"monate", std::move(monate)},
                                 // the year shows totals and groups, never the lines
                                 {"d", summen_json(j.ganz)}});
}

web::Response kasse_einstellungen(web::Request& r) {
    // Only the keys of the defaults table are written, whatever else the form sends. A field
    // missing from the form leaves its setting alone, while one sent empty is stored as empty
    // text.
    for (const auto& [k, standard] : STANDARD) {
        (void)standard;
        if (const std::string* v = r.form.find(k))
            kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES(?,?)",
                     {k, std::string(text::strip(*v))});
    }
    kern::flash("Kassenbuch-Einstellungen gespeichert.", "ok");
    // Leads back to the month the form was sent from; the value needs no check here because kasse
    // tests it and falls back to the current month.
    const std::string monat = r.form.get("monat");
    return web::redirect(monat.empty() ? web::url_for("kasse")
                                       : web::url_for("kasse", {{"monat", monat}}));
}

}  // namespace kassenbuch
