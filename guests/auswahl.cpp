/*
 * Answers a typed text with the guests that match it, as JSON. The stripped text is split into
 * search words, the prepared search data yields the ids of the matches, and one query reads the
 * names and emails of just those guests. An empty text or a search without matches skips the query
 * and gives an empty list.
 */
#include "guests/auswahl.hpp"

#include <nlohmann/json.hpp>

#include "core/datenbank.hpp"
#include "guests/suchbestand.hpp"
#include "guests/suche.hpp"
#include "lib/text/unicode.hpp"

namespace gaeste {

namespace {

// The most matches one lookup answers with.
constexpr long long AUSWAHL_TREFFER = 30;

}  // namespace

web::Response gaeste_auswahl(web::Request& r) {
    using json = nlohmann::ordered_json;
    const std::string term(text::stripped(r.args.get("q")));
    json gaeste = json::array();
    bool mehr = false;
    if (!term.empty()) {
        // matched over the search's prepared texts; only the matches are read
        const auto ids = suchbestand()->gaeste.gefunden(Suchanfrage(such_woerter(term)));
        if (!ids.empty()) {
            const kern::Rows rows = kern::q(
                "SELECT id, name, email FROM guests WHERE id IN (SELECT value FROM json_each(?)) "
                "ORDER BY name, id LIMIT ?",
                {json(ids).dump(), AUSWAHL_TREFFER + 1});
            // One row beyond the limit is requested only to learn whether more exist: 31 rows set
            // mehr, and the loop below still stops after 30.
            mehr = static_cast<long long>(rows.size()) > AUSWAHL_TREFFER;
            for (size_t i = 0; i < rows.size() && static_cast<long long>(i) < AUSWAHL_TREFFER;
                 ++i) {
                const std::string name = rows[i]["name"].str(), email = rows[i]["email"].str();
                // as the form's own options read
                gaeste.push_back({{"id", rows[i]["id"].as_int()},
                                  {"text", email.empty() ? name : name + " (" + email + ")"}});
            }
        }
    }
    return web::json({{"gaeste", std::move(gaeste)}, {"mehr", mehr}});
}

}  // namespace gaeste
