#include <nlohmann/json.hpp>

#include "core/datenbank.hpp"
#include "guests/seiten.hpp"
#include "guests/such_datum.hpp"
#include "guests/suchbestand.hpp"
#include "guests/suche.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/app.hpp"

namespace gaeste {

namespace {

using json = nlohmann::ordered_json;

// "#" and one to five digits of any script, nothing else: the number of a booking to open
// directly.
std::optional<int64_t> sprungnummer(std::string_view t) {
    if (t.empty() || t[0] != '#') return std::nullopt;
    const std::string z = text::ascii_digits(t.substr(1));
    if (z.empty() || z.size() > 5) return std::nullopt;
    for (char c : z)
        if (c < '0' || c > '9') return std::nullopt;
    return std::stoll(z);
}

json zeilen(const kern::Rows& rows) {
    json a = json::array();
    for (const auto& r : rows) a.push_back(r.to_json());
    return a;
}

// The found ids as one parameter for "IN (SELECT value FROM json_each(?))".
std::string id_liste(const std::vector<int64_t>& ids) {
    return json(ids).dump();
}

// Matching runs over the prepared texts of every record (see suchbestand); only the rows found are
// read in full, in the list's order.
json suchen(sql::Connection& con, const std::string& term, const std::optional<Zeitraum>& zr) {
    json res{{"gaeste", json::array()}, {"buchungen", json::array()}, {"dokumente", json::array()}};
    // only the columns the page shows: a search that matches everyone lists every row
    const char* const BUCHUNGEN =
        "SELECT b.id, b.anreise, b.abreise, b.status, g.name AS gast, h.name AS haus "
        "FROM bookings b JOIN guests g ON g.id=b.guest_id JOIN houses h ON h.id=b.house_id ";
    if (zr) {
        res["buchungen"] =
            zeilen(con.query(std::string(BUCHUNGEN) + "WHERE b.anreise < ? AND b.abreise > ? "
                                                      "ORDER BY b.anreise DESC",
                             {zr->bis.iso(), zr->von.iso()}));
        return res;
    }
    const auto bestand = suchbestand();
    const Suchanfrage anfrage(such_woerter(term));

    if (const auto ids = bestand->gaeste.gefunden(anfrage); !ids.empty())
        res["gaeste"] =
            zeilen(con.query("SELECT id, name, telefon, email, plz, ort FROM guests "
                             "WHERE id IN (SELECT value FROM json_each(?)) ORDER BY name",
                             {id_liste(ids)}));
    if (const auto ids = bestand->buchungen.gefunden(anfrage); !ids.empty())
        res["buchungen"] = zeilen(con.query(std::string(BUCHUNGEN) +
                                                "WHERE b.id IN (SELECT value FROM json_each(?)) "
                                                "ORDER BY b.anreise DESC",
                                            {id_liste(ids)}));
    if (const auto ids = bestand->dokumente.gefunden(anfrage); !ids.empty())
        res["dokumente"] = zeilen(con.query(
            "SELECT d.id, d.art, d.nummer, d.datum, g.name AS gast "
            "FROM documents d JOIN bookings b ON b.id=d.booking_id "
            "JOIN guests g ON g.id=b.guest_id WHERE d.id IN (SELECT value FROM json_each(?)) "
            "ORDER BY d.id DESC",
            {id_liste(ids)}));
    return res;
}

}  // namespace

web::Response suche(web::Request& r) {
    const std::string term(text::stripped(r.args.get("q")));
    const std::optional<Zeitraum> zeitraum = such_datum(term);
    json res{{"gaeste", json::array()}, {"buchungen", json::array()}, {"dokumente", json::array()}};
    json houses = json::object();
    {
        auto con = kern::db();
        // One read transaction: the three lists see the same state.
        con.script("BEGIN");
        if (!term.empty()) {
            // The jump drops the lists, so it is decided before they are built.
            if (const auto nr = sprungnummer(term))
                if (con.query_one("SELECT id FROM bookings WHERE id=?", {*nr}))
                    return web::redirect(web::url_for("buchung", {{"bid", std::to_string(*nr)}}));
            res = suchen(con, term, zeitraum);
        }
        for (const auto& h : con.query("SELECT * FROM houses")) houses[h["id"].str()] = h.to_json();
        con.rollback();
    }
    json zr = nullptr;
    if (zeitraum) zr = json::array({zeitraum->von.iso(), zeitraum->bis.plus_days(-1).iso()});
    // Emplaced, not listed: a listed context copies every match once more.
    jinja::Context c;
    c.emplace("term", term);
    c.emplace("res", std::move(res));
    c.emplace("zeitraum", std::move(zr));
    c.emplace("houses", std::move(houses));
    return web::render_template("suche.html", c);
}

}  // namespace gaeste
