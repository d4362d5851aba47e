#include "guests/stueckliste.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "lib/web/app.hpp"

namespace gaeste {

namespace {
// Rows per rendered piece: enough that a piece costs little beyond its rows.
constexpr size_t STUECK = 250;
}  // namespace

std::optional<std::string> naechstes_stueck(Stueckliste& l) {
    if (l.gesendet >= l.zeilen.size()) return std::nullopt;
    const size_t bis = std::min(l.zeilen.size(), l.gesendet + STUECK);
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    rows.get_ptr<nlohmann::ordered_json::array_t*>()->reserve(bis - l.gesendet);
    for (size_t i = l.gesendet; i < bis; ++i) {
        rows.push_back(l.zeilen[i].to_json());
        l.zeilen[i] = sql::Row();
    }
    l.gesendet = bis;
    if (l.gesendet == l.zeilen.size()) l.zeilen = kern::Rows();
    jinja::Context c;
    c.emplace("rows", std::move(rows));
    c.emplace("term", l.term);
    return web::render_template(l.vorlage, c).body;
}

}  // namespace gaeste
