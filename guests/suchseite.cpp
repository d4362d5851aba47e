#include <nlohmann/json.hpp>
#include <unordered_map>

#include "core/datenbank.hpp"
#include "guests/seiten.hpp"
#include "guests/such_datum.hpp"
#include "guests/suche.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/app.hpp"

namespace gaeste {

namespace {

using json = nlohmann::ordered_json;

// "#" and one to five digits, nothing else: the number of a booking to open directly.
std::optional<int64_t> sprungnummer(std::string_view t) {
    if (t.empty() || t[0] != '#') return std::nullopt;
    const std::string_view z = t.substr(1);
    if (z.empty() || z.size() > 5) return std::nullopt;
    for (char c : z)
        if (c < '0' || c > '9') return std::nullopt;
    return std::stoll(std::string(z));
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

struct Gast {
    std::string_view name, email, telefon;
};

// Every list reads its whole table and matches in memory; the matching reads only the
// searched columns, and only the rows found are read in full, in the list's order.
json suchen(sql::Connection& con, const std::string& term, const std::optional<Zeitraum>& zr) {
    json res{{"gaeste", json::array()}, {"buchungen", json::array()}, {"dokumente", json::array()}};
    const Suchanfrage anfrage(such_woerter(term));

    const kern::Rows gaeste =
        con.query("SELECT id, name, email, telefon, strasse, plz, ort, land, notizen FROM guests");
    std::unordered_map<int64_t, Gast> gast_nach_id;
    std::vector<int64_t> gefunden;
    std::array<std::string, 9> puffer;
    for (const auto& g : gaeste) {
        std::array<std::string_view, 8> f;
        for (size_t i = 0; i < 8; ++i) f[i] = feld_text(g[i + 1], puffer[i]);
        gast_nach_id[g[0].as_int()] = {g[1].text(), g[2].text(), g[3].text()};
        if (!zr && anfrage.treffer(f)) gefunden.push_back(g[0].as_int());
    }
    if (!gefunden.empty())
        res["gaeste"] = zeilen(con.query(
            "SELECT * FROM guests WHERE id IN (SELECT value FROM json_each(?)) ORDER BY name",
            {id_liste(gefunden)}));

    const char* const BUCHUNGEN =
        "SELECT b.*, g.name AS gast, g.email, g.telefon, h.name AS haus, h.id AS hid "
        "FROM bookings b JOIN guests g ON g.id=b.guest_id JOIN houses h ON h.id=b.house_id ";
    if (zr) {
        res["buchungen"] =
            zeilen(con.query(std::string(BUCHUNGEN) + "WHERE b.anreise < ? AND b.abreise > ? "
                                                      "ORDER BY b.anreise DESC",
                             {zr->bis.iso(), zr->von.iso()}));
        return res;
    }

    std::unordered_map<int64_t, std::string> haus_nach_id;
    for (const auto& h : con.query("SELECT id, name FROM houses"))
        haus_nach_id[h[0].as_int()] = h[1].str();
    const kern::Rows buchungen = con.query(
        "SELECT id, guest_id, house_id, status, notizen, flug_an, flug_ab, micazu_uid, quelle "
        "FROM bookings");
    std::unordered_map<int64_t, int64_t> gast_der_buchung;
    gefunden.clear();
    std::string nummer;
    for (const auto& b : buchungen) {
        const auto g = gast_nach_id.find(b[1].as_int());
        const auto h = haus_nach_id.find(b[2].as_int());
        if (g == gast_nach_id.end() || h == haus_nach_id.end()) continue;
        gast_der_buchung[b[0].as_int()] = b[1].as_int();
        BuchungSuchwerte w;
        w.id = b[0].as_int();
        w.gast = g->second.name;
        w.email = g->second.email;
        w.telefon = g->second.telefon;
        w.haus = h->second;
        w.status = b[3].text();
        w.notizen = feld_text(b[4], puffer[0]);
        w.flug_an = feld_text(b[5], puffer[1]);
        w.flug_ab = feld_text(b[6], puffer[2]);
        w.micazu_uid = feld_text(b[7], puffer[3]);
        w.quelle = b[8].text();
        if (anfrage.treffer(buchung_felder(w, nummer))) gefunden.push_back(w.id);
    }
    if (!gefunden.empty())
        res["buchungen"] = zeilen(con.query(std::string(BUCHUNGEN) +
                                                "WHERE b.id IN (SELECT value FROM json_each(?)) "
                                                "ORDER BY b.anreise DESC",
                                            {id_liste(gefunden)}));

    gefunden.clear();
    for (const auto& d : con.query("SELECT id, booking_id, nummer FROM documents")) {
        const auto b = gast_der_buchung.find(d[1].as_int());
        if (b == gast_der_buchung.end()) continue;
        const std::array<std::string_view, 2> f{feld_text(d[2], puffer[0]),
                                                gast_nach_id[b->second].name};
        if (anfrage.treffer(f)) gefunden.push_back(d[0].as_int());
    }
    if (!gefunden.empty())
        res["dokumente"] = zeilen(con.query(
            "SELECT d.*, g.name AS gast FROM documents d JOIN bookings b ON b.id=d.booking_id "
            "JOIN guests g ON g.id=b.guest_id WHERE d.id IN (SELECT value FROM json_each(?)) "
            "ORDER BY d.id DESC",
            {id_liste(gefunden)}));
    return res;
}

}  // namespace

web::Response suche(web::Request& r) {
    const std::string term(text::strip(r.args.get("q")));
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
    return web::render_template("suche.html", {{"term", term},
                                               {"res", std::move(res)},
                                               {"zeitraum", std::move(zr)},
                                               {"houses", std::move(houses)}});
}

}  // namespace gaeste
