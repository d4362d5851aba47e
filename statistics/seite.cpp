#include <algorithm>

#include "core/datenbank.hpp"
#include "core/hausfarben.hpp"
#include "language/ui_sprache.hpp"
#include "statistics/auswahl.hpp"
#include "statistics/diagramm.hpp"
#include "statistics/nk_statistik.hpp"

namespace nk_statistik {

std::string strom_farbe() {
    const auto h =
        kern::q1("SELECT * FROM houses WHERE name LIKE '%Korsande%' ORDER BY id LIMIT 1");
    return h ? kern::hausfarbe(*h) : "#b45309";
}

web::Response nk_statistik_seite(web::Request& r) {
    const std::string jahr = r.args.get("jahr");
    const Auswahl a = auswahl(jahr, kern::get_settings());
    json zeilen = json::array();
    for (auto it = a.zeilen.rbegin(); it != a.zeilen.rend(); ++it) zeilen.push_back(to_json(*it));
    json jahre = json::array();
    for (int j : a.jahre) jahre.push_back(j);
    // Emplaced, not listed: a listed context copies the thousands of rows once more.
    jinja::Context c;
    c.emplace("st", jinja::Value(to_json(a.st)));
    c.emplace("zeilen", jinja::Value(std::move(zeilen)));
    c.emplace("jahr", jinja::Value(jahr));
    c.emplace("jahre", jinja::Value(std::move(jahre)));
    c.emplace("strom_farbe", jinja::Value(strom_farbe()));
    c.emplace("diagramme",
              jinja::Value(jinja::Markup{ui_sprache::html_in_sprache(diagramme_svg(a.st))}));
    return web::render_template("nk_statistik.html", c);
}

}  // namespace nk_statistik
