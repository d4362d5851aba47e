#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/datenbank.hpp"
#include "guests/seiten.hpp"
#include "guests/stueckliste.hpp"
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

// The found ids as one parameter for "IN (SELECT value FROM json_each(?))".
std::string id_liste(const std::vector<int64_t>& ids) {
    return json(ids).dump();
}

// The rows of the three lists: guests, bookings, documents.
struct Treffer {
    kern::Rows gaeste, buchungen, dokumente;
};

// Matching runs over the prepared texts of every record (see suchbestand); only the rows found are
// read in full, in the list's order.
Treffer suchen(sql::Connection& con, const std::string& term, const std::optional<Zeitraum>& zr) {
    Treffer res;
    // only the columns the page shows: a search that matches everyone lists every row
    const char* const BUCHUNGEN =
        "SELECT b.id, b.anreise, b.abreise, b.status, g.name AS gast, h.name AS haus "
        "FROM bookings b JOIN guests g ON g.id=b.guest_id JOIN houses h ON h.id=b.house_id ";
    if (zr) {
        res.buchungen = con.query(std::string(BUCHUNGEN) +
                                      "WHERE b.anreise < ? AND b.abreise > ? "
                                      "ORDER BY b.anreise DESC",
                                  {zr->bis.iso(), zr->von.iso()});
        return res;
    }
    const auto bestand = suchbestand();
    const Suchanfrage anfrage(such_woerter(term));

    if (const auto ids = bestand->gaeste.gefunden(anfrage); !ids.empty())
        res.gaeste = con.query(
            "SELECT id, name, telefon, email, plz, ort FROM guests "
            "WHERE id IN (SELECT value FROM json_each(?)) ORDER BY name",
            {id_liste(ids)});
    if (const auto ids = bestand->buchungen.gefunden(anfrage); !ids.empty())
        res.buchungen = con.query(std::string(BUCHUNGEN) +
                                      "WHERE b.id IN (SELECT value FROM json_each(?)) "
                                      "ORDER BY b.anreise DESC",
                                  {id_liste(ids)});
    if (const auto ids = bestand->dokumente.gefunden(anfrage); !ids.empty())
        res.dokumente = con.query(
            "SELECT d.id, d.art, d.nummer, d.datum, g.name AS gast "
            "FROM documents d JOIN bookings b ON b.id=d.booking_id "
            "JOIN guests g ON g.id=b.guest_id WHERE d.id IN (SELECT value FROM json_each(?)) "
            "ORDER BY d.id DESC",
            {id_liste(ids)});
    return res;
}

constexpr std::string_view ZEILEN_MARKE = "<!--ZEILEN-->";

}  // namespace

web::Response suche(web::Request& r) {
    const std::string term(text::stripped(r.args.get("q")));
    const std::optional<Zeitraum> zeitraum = such_datum(term);
    Treffer res;
    json houses = json::object();
    {
        auto con = kern::db();
        // A search that matches everyone looks up every stay, guest and document in no order
        // the file keeps: mapped, the pages are read in place instead of copied into a cache
        // this new connection would fill only to drop it. The mapping ends with the connection.
        con.script("PRAGMA mmap_size=268435456");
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
    const json anzahl = {{"gaeste", res.gaeste.size()},
                         {"buchungen", res.buchungen.size()},
                         {"dokumente", res.dokumente.size()}};
    // A search that matches everyone lists every record: the lists go out in pieces, each in
    // the place of its marker, in the order the page shows them.
    std::vector<std::shared_ptr<Stueckliste>> listen;
    const auto liste = [&](kern::Rows& zeilen, const char* vorlage) {
        if (zeilen.empty()) return;
        auto l = std::make_shared<Stueckliste>();
        l->zeilen = std::move(zeilen);
        l->vorlage = vorlage;
        l->term = term;
        listen.push_back(std::move(l));
    };
    if (!term.empty()) {
        if (!zeitraum) liste(res.gaeste, "_suche_gaeste.html");
        liste(res.buchungen, "_suche_buchungen.html");
        if (!zeitraum) liste(res.dokumente, "_suche_dokumente.html");
    }
    jinja::Context c;
    c.emplace("term", term);
    c.emplace("anzahl", anzahl);
    c.emplace("zeitraum", std::move(zr));
    c.emplace("houses", std::move(houses));
    c.emplace("ZEILEN", jinja::Value(jinja::Markup{std::string(ZEILEN_MARKE)}));
    std::string seite = web::render_template("suche.html", c).body;
    return web::streamed_html(std::move(seite), ZEILEN_MARKE,
                              [listen](size_t i) -> std::optional<std::string> {
                                  if (i >= listen.size()) return std::nullopt;
                                  return naechstes_stueck(*listen[i]);
                              });
}

}  // namespace gaeste
