#include <algorithm>

#include "core/datenbank.hpp"
#include "core/hausfarben.hpp"
#include "core/kern.hpp"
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
    return web::render_template("nk_statistik.html",
                                {{"st", to_json(a.st)},
                                 {"zeilen", std::move(zeilen)},
                                 {"jahr", jahr},
                                 {"jahre", std::move(jahre)},
                                 {"strom_farbe", strom_farbe()},
                                 {"diagramme", jinja::Markup{diagramme_svg(a.st)}}});
}

}  // namespace nk_statistik
