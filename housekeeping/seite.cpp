// The plan page and the list PDF download.
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "housekeeping/daten.hpp"
#include "housekeeping/hk_pdf.hpp"
#include "housekeeping/konten.hpp"
#include "housekeeping/parameter.hpp"
#include "housekeeping/routen.hpp"
#include "lib/web/app.hpp"

namespace housekeeping {

namespace {

using json = nlohmann::ordered_json;

// timedelta(datum, tage): the ISO date `tage` days later (earlier when negative); the empty
// text for anything that is no ISO date.
jinja::Value tage_weiter(const jinja::Args& a) {
    // The day count is looked up under the name "days", so a template that passes it by keyword
    // has to use that word. A missing or non-numeric count leaves 0, which gives back the same
    // date, and a fraction is cut off, so 2.7 moves the date two days.
    const jinja::Value* d = a.get(0, "datum");
    const jinja::Value* n = a.get(1, "days");
    if (!d || !d->is_string()) return std::string();
    const auto datum = text::Date::parse_iso(d->string());
    if (!datum) return std::string();
    long tage = 0;
    if (n && n->is_number()) tage = n->json().get<long>();
    return datum->plus_days(tage).iso();
}

}  // namespace

// Reads the parameters from the query string and hands the settled values to the template, not the
// raw ones, so the form shows the period the plan was really built for.
web::Response housekeeping_seite(web::Request& r) {
    const Parameter p = hk_parameter(r.args);
    const kern::Einstellungen s = kern::get_settings();
    const Plan daten = housekeeping_daten(p.von, p.bis, p.haus, p.angebote);
    // Starts as an array, so the template gets an empty list and not null when the table has no
    // rows.
    json houses = json::array();
    for (const auto& h : kern::q("SELECT * FROM houses ORDER BY id")) houses.push_back(h.to_json());
    return web::render_template("housekeeping.html",
                                {{"von", p.von.iso()},
                                 {"bis", p.bis.iso()},
                                 {"haus", p.haus},
                                 {"angebote", p.angebote},
                                 {"lang", p.lang},
                                 {"timedelta", jinja::Value::function(tage_weiter)},
                                 {"daten", to_json(daten)},
                                 {"houses", std::move(houses)},
                                 {"hk_email", kern::einstellung(s, "housekeeping_email")},
                                 {"mail_ok", mail_ok(s)}});
}

web::Response housekeeping_pdf(web::Request& r) {
    const Parameter p = hk_parameter(r.args);
    // Only the exact value "1" sets the last argument; "true" or "yes" leave it false.
    return web::bytes(hk_pdf(p), "application/pdf", pdf_name(p, false),
                      r.args.get("download") == "1");
}

}  // namespace housekeeping
