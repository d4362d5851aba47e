#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "documents/gast_anzeige.hpp"
#include "guests/seiten.hpp"
#include "guests/such_datum.hpp"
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

// What the lists need of a guest, with the normal forms made once for all of the
// guest's bookings.
struct Gast {
    std::string name, email, telefon;
    std::string_view anzeige;  // into name
    std::string name_n, anzeige_n, email_n, telefon_n;
};

struct Haus {
    std::string name, name_n;
};

// Tables come in id order, so this rarely has to sort.
template <class T>
void sortieren(std::vector<int64_t>& ids, std::vector<T>& werte) {
    if (std::is_sorted(ids.begin(), ids.end())) return;
    std::vector<size_t> folge(ids.size());
    for (size_t i = 0; i < folge.size(); ++i) folge[i] = i;
    std::sort(folge.begin(), folge.end(), [&](size_t a, size_t b) { return ids[a] < ids[b]; });
    std::vector<int64_t> i2;
    std::vector<T> w2;
    i2.reserve(ids.size());
    w2.reserve(ids.size());
    for (const size_t k : folge) {
        i2.push_back(ids[k]);
        w2.push_back(std::move(werte[k]));
    }
    ids = std::move(i2);
    werte = std::move(w2);
}

// The position of `id` in ascending `ids`.
std::optional<size_t> platz(const std::vector<int64_t>& ids, int64_t id) {
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id) return std::nullopt;
    return static_cast<size_t>(it - ids.begin());
}

// A column as a search field (see feld_text).
std::string_view feld(const sql::Cursor& c, int i, std::string& puffer) {
    const int typ = c.type(i);
    if (typ == SQLITE_NULL) return {};
    if (typ == SQLITE_TEXT) return c.text(i);
    const sql::Value v = c.value(i);
    if (v.is_text()) {  // a blob
        puffer = v.text();
        return puffer;
    }
    return feld_text(v, puffer);
}

// Text columns only; anything else reads as "". Bytes stored before input was checked
// that are no UTF-8 read as U+FFFD, as the name patterns need valid text.
std::string nur_text(const sql::Cursor& c, int i) {
    if (!c.is_text(i)) return {};
    return text::valid_utf8(c.text(i));
}

// Every guest, booking and document as the search sees it, in id order.
struct Liste {
    std::vector<int64_t> ids;
    std::vector<Suchtext> texte;
};
struct Bestand {
    Liste gaeste, buchungen, dokumente;
};

// Reads the three tables once; the lists then match in memory.
Bestand bestand_lesen() {
    auto con = kern::db();
    con.script("BEGIN");  // one state for all three
    Bestand b;
    std::vector<Gast> gaeste;
    std::array<std::string, 9> puffer;
    con.each(
        "SELECT id, name, email, telefon, strasse, plz, ort, land, notizen FROM guests", {},
        [&](const sql::Cursor& c) {
            b.gaeste.ids.push_back(c.integer(0));
            Gast& g = gaeste.emplace_back();
            g.name = nur_text(c, 1);
            g.email = nur_text(c, 2);
            g.telefon = nur_text(c, 3);
            std::array<std::string_view, 8> f;
            for (int i = 0; i < 8; ++i) f[i] = feld(c, i + 1, puffer[i]);
            g.name_n = such_norm(f[0]);
            g.email_n = such_norm(f[1]);
            g.telefon_n = such_norm(f[2]);
            const std::array<const std::string*, 3> normal{&g.name_n, &g.email_n, &g.telefon_n};
            b.gaeste.texte.push_back(such_text(f, normal));
        });
    {
        std::vector<int64_t> ids = b.gaeste.ids;
        sortieren(ids, gaeste);
        sortieren(b.gaeste.ids, b.gaeste.texte);
    }
    std::unordered_map<int64_t, Haus> haus_nach_id;
    con.each("SELECT id, name FROM houses", {}, [&](const sql::Cursor& c) {
        const std::string name = c.value(1).str();
        haus_nach_id[c.integer(0)] = {name, such_norm(name)};
    });
    for (auto& g : gaeste) {
        g.anzeige = dokumente::gast_anzeige_teil(g.name);
        g.anzeige_n = such_norm(g.anzeige);
    }
    std::vector<size_t> gast_der_buchung;  // parallel to b.buchungen
    std::string nummer;
    con.each(
        "SELECT id, guest_id, house_id, status, notizen, flug_an, flug_ab, micazu_uid, quelle "
        "FROM bookings",
        {}, [&](const sql::Cursor& c) {
            const auto g = platz(b.gaeste.ids, c.integer(1));
            const auto h = haus_nach_id.find(c.integer(2));
            if (!g || h == haus_nach_id.end()) return;
            const Gast& gast = gaeste[*g];
            BuchungSuchwerte w;
            w.id = c.integer(0);
            w.gast = gast.name;
            w.gast_anzeige = gast.anzeige;
            w.email = gast.email;
            w.telefon = gast.telefon;
            w.haus = h->second.name;
            w.status = c.is_text(3) ? c.text(3) : std::string_view();
            w.notizen = feld(c, 4, puffer[0]);
            w.flug_an = feld(c, 5, puffer[1]);
            w.flug_ab = feld(c, 6, puffer[2]);
            w.micazu_uid = feld(c, 7, puffer[3]);
            w.quelle = c.is_text(8) ? c.text(8) : std::string_view();
            // Field order of buchung_felder.
            const std::array<const std::string*, 9> normal{
                nullptr, &gast.name_n, &gast.anzeige_n, &h->second.name_n, nullptr,
                nullptr, nullptr,      &gast.email_n,   &gast.telefon_n};
            b.buchungen.ids.push_back(w.id);
            b.buchungen.texte.push_back(such_text(buchung_felder(w, nummer), normal));
            gast_der_buchung.push_back(*g);
        });
    {
        std::vector<int64_t> ids = b.buchungen.ids;
        sortieren(ids, gast_der_buchung);
        sortieren(b.buchungen.ids, b.buchungen.texte);
    }
    con.each("SELECT id, booking_id, nummer FROM documents", {}, [&](const sql::Cursor& c) {
        const auto k = platz(b.buchungen.ids, c.integer(1));
        if (!k) return;
        const Gast& gast = gaeste[gast_der_buchung[*k]];
        const std::array<std::string_view, 2> f{feld(c, 2, puffer[0]), gast.name};
        const std::array<const std::string*, 2> normal{nullptr, &gast.name_n};
        b.dokumente.ids.push_back(c.integer(0));
        b.dokumente.texte.push_back(such_text(f, normal));
    });
    con.rollback();
    return b;
}

std::vector<int64_t> gefunden(const Liste& l, const Suchanfrage& anfrage) {
    std::vector<int64_t> out;
    for (size_t i = 0; i < l.ids.size(); ++i)
        if (anfrage.treffer(l.texte[i])) out.push_back(l.ids[i]);
    return out;
}

// Matching runs over the prepared texts of every record (kept while the database stays
// unchanged); only the rows found are read in full, in the list's order.
json suchen(sql::Connection& con, const std::string& term, const std::optional<Zeitraum>& zr) {
    json res{{"gaeste", json::array()}, {"buchungen", json::array()}, {"dokumente", json::array()}};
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
    static kern::JeDatenstand<Bestand> vorrat;
    const auto bestand = vorrat.holen(bestand_lesen);
    const Suchanfrage anfrage(such_woerter(term));

    if (const auto ids = gefunden(bestand->gaeste, anfrage); !ids.empty())
        res["gaeste"] = zeilen(con.query(
            "SELECT * FROM guests WHERE id IN (SELECT value FROM json_each(?)) ORDER BY name",
            {id_liste(ids)}));
    if (const auto ids = gefunden(bestand->buchungen, anfrage); !ids.empty())
        res["buchungen"] = zeilen(con.query(std::string(BUCHUNGEN) +
                                                "WHERE b.id IN (SELECT value FROM json_each(?)) "
                                                "ORDER BY b.anreise DESC",
                                            {id_liste(ids)}));
    if (const auto ids = gefunden(bestand->dokumente, anfrage); !ids.empty())
        res["dokumente"] = zeilen(con.query(
            "SELECT d.*, g.name AS gast FROM documents d JOIN bookings b ON b.id=d.booking_id "
            "JOIN guests g ON g.id=b.guest_id WHERE d.id IN (SELECT value FROM json_each(?)) "
            "ORDER BY d.id DESC",
            {id_liste(ids)}));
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
