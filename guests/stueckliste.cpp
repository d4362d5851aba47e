#include "guests/stueckliste.hpp"

#include <algorithm>

#include "lib/web/app.hpp"

namespace gaeste {

namespace {
// Rows per rendered piece: enough that a piece costs little beyond its rows.
constexpr size_t STUECK = 250;

using json = nlohmann::ordered_json;

// The row as its columns' object, written into the one of the piece before: the pieces of a
// list have the same columns, so the members keep their names and places.
void zeile_setzen(json& ziel, const sql::Row& r) {
    const std::vector<std::string>& spalten = r.columns();
    if (!ziel.is_object()) ziel = json::object();
    auto& m = ziel.get_ref<json::object_t&>();
    const bool gleich =
        m.size() == spalten.size() &&
        std::equal(spalten.begin(), spalten.end(), m.begin(),
                   [](const std::string& s, const auto& feld) { return s == feld.first; });
    if (!gleich) {
        m.clear();
        m.reserve(spalten.size());
        for (const std::string& s : spalten) m.emplace_back(s, nullptr);
    }
    for (size_t i = 0; i < spalten.size(); ++i)
        r[i].assign_to((m.begin() + static_cast<std::ptrdiff_t>(i))->second);
}

}  // namespace

std::optional<std::string> naechstes_stueck(Stueckliste& l) {
    if (l.gesendet >= l.zeilen.size()) return std::nullopt;
    const size_t bis = std::min(l.zeilen.size(), l.gesendet + STUECK);
    if (!l.rows.is_array()) l.rows = json::array();
    auto& rows = l.rows.get_ref<json::array_t&>();
    rows.resize(bis - l.gesendet);
    for (size_t i = l.gesendet; i < bis; ++i) {
        zeile_setzen(rows[i - l.gesendet], l.zeilen[i]);
        l.zeilen[i] = sql::Row();
    }
    l.gesendet = bis;
    if (l.gesendet == l.zeilen.size()) l.zeilen = kern::Rows();
    jinja::Context c;
    c.emplace("rows", jinja::Value::ref(l.rows));
    c.emplace("term", l.term);
    return web::render_template(l.vorlage, c).body;
}

}  // namespace gaeste
