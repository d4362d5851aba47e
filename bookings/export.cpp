/*
 * Answers the export request: it collects the rows for the chosen year and house, then either
 * returns them as a workbook or redirects to the list with a message. The redirect carries the
 * same filter, so the user's selection survives an empty result.
 */
#include "bookings/export.hpp"

#include <fmt/format.h>

#include <map>

#include "bookings/export_excel.hpp"
#include "bookings/export_zeilen.hpp"
#include "core/abgebildet.hpp"
#include "core/datenbank.hpp"
#include "core/flash.hpp"
#include "core/hausfarben.hpp"
#include "lib/text/date.hpp"
#include "lib/text/digits.hpp"
#include "lib/web/app.hpp"

namespace buchungen {

web::Response buchungen_export(web::Request& r) {
    const std::string jahr = r.args.get("jahr"), haus = r.args.get("haus");
    // The lambda ends the life of abgebildet as soon as the rows are collected, before any later
    // query runs.
    const auto zeilen = [&] {
        const kern::Abgebildet abgebildet;  // every ended stay of the years
        return export_zeilen(jahr, haus);
    }();
    if (zeilen.empty()) {
        kern::flash("Keine abgeschlossenen Buchungen für diese Auswahl gefunden.", "err");
        web::Pairs filter;
        if (!jahr.empty()) filter.emplace_back("jahr", jahr);
        if (!haus.empty()) filter.emplace_back("haus", haus);
        return web::redirect(web::url_for("buchungen", filter));
    }

    std::map<int64_t, std::string> hausfarben;
    for (const auto& h : kern::q("SELECT * FROM houses"))
        hausfarben[h["id"].as_int()] = kern::hausfarbe(h);
    std::string titel = "Abgeschlossene Buchungen";
    // Only a year made of digits gets into the title and the file name; other query text stays
    // out.
    if (text::all_digits(jahr)) titel += " " + jahr;
    if (text::all_digits(haus)) {
        // digits_value may yield no number; then the lookup is skipped and the name stays empty.
        const auto id = text::digits_value(haus);
        const auto h = id ? kern::q1("SELECT name FROM houses WHERE id=?", {*id}) : std::nullopt;
        titel += " – " + (h ? (*h)["name"].str() : std::string());
    }
    std::string bytes = export_excel::erstellen(zeilen, titel, hausfarben);

    std::string name = "Buchungen_abgeschlossen";
    if (text::all_digits(jahr)) name += "_" + jahr;
    name += "_" + text::today().iso() + ".xlsx";
    return web::bytes(std::move(bytes),
                      "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", name);
}

}  // namespace buchungen
