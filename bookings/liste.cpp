#include "bookings/liste.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "guests/such_datum.hpp"
#include "guests/suche.hpp"
#include "language/parse.hpp"
#include "lib/text/date.hpp"
#include "lib/text/digits.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/app.hpp"
#include "pricing/nebenkosten.hpp"

namespace buchungen {

using json = nlohmann::ordered_json;

namespace {

const std::array<const char*, 5> SCHLUESSEL = {"haus", "jahr", "quelle", "q", "ordner"};

std::string text_von(const json* r, const char* k) {
    return r && r->is_object() && r->contains(k) && (*r)[k].is_string() ? (*r)[k].get<std::string>()
                                                                        : std::string();
}

// What the page shows of a row; the whole row would be copied for nothing.
json zeile_json(const sql::Row& b) {
    json z = json::object();
    for (const char* k : {"id", "house_id", "guest_id", "anreise", "abreise", "status", "naechte",
                          "gast", "haus", "micazu_uid", "quelle", "nk_erledigt"})
        z[k] = b[k].to_json();
    return z;
}

// Adds a key known to be new without the object's search for an existing one, which would
// make a list of thousands of marks quadratic.
void neu_anhaengen(json& objekt, std::string key, json wert) {
    auto& eintraege = *objekt.get_ptr<json::object_t*>();
    using Basis = std::vector<std::pair<const std::string, json>>;
    static_cast<Basis&>(eintraege).emplace_back(std::move(key), std::move(wert));
}

}  // namespace

std::string ordner_von(const sql::Row& b, std::string_view heute) {
    if (b["status"].str() == "storniert") return "storniert";
    if (b["abreise"].str() < heute) return "abgeschlossen";
    return "aktuell";
}

web::Response buchungen(web::Request& r) {
    // 1. A request that sends any filter replaces the remembered one; the folder stays.
    const json* gemerkt = r.session.get("buchungen_filter");
    if (std::any_of(SCHLUESSEL.begin(), SCHLUESSEL.end(),
                    [&](const char* k) { return r.args.contains(k); })) {
        json f = json::object();
        for (const char* k : SCHLUESSEL)
            f[k] = r.args.contains(k)
                       ? r.args.get(k)
                       : (std::string_view(k) == "ordner" ? text_von(gemerkt, k) : std::string());
        r.session.set("buchungen_filter", std::move(f));
        gemerkt = r.session.get("buchungen_filter");
    }
    // 2. The values in effect.
    const auto wert = [&](const char* k) {
        return r.args.contains(k) ? r.args.get(k) : text_von(gemerkt, k);
    };
    const std::string haus = wert("haus"), jahr = wert("jahr"), quelle = wert("quelle");
    const std::string such(text::strip(wert("q")));
    std::string ordner = wert("ordner");
    if (ordner != "aktuell" && ordner != "abgeschlossen" && ordner != "storniert" &&
        ordner != "alle")
        ordner = "aktuell";

    // 3. One query for the year and source, with the columns that the page, the search and the
    // utility marks read: the whole row would be sorted and copied for nothing.
    std::string sql =
        "SELECT b.id, b.house_id, b.guest_id, b.anreise, b.abreise, b.status, b.notizen, "
        "b.quelle, b.micazu_uid, b.nk_erledigt, b.flug_an, b.flug_ab, b.anzahlung, "
        "b.strom_start, b.strom_ende, b.strom_preis, b.strom_frei, "
        "b.wasser_start, b.wasser_ende, b.wasser_preis, b.wasser_frei, "
        "CAST(julianday(b.abreise)-julianday(b.anreise) AS INTEGER) AS naechte, "
        "g.name AS gast, g.sprache AS sprache, g.email, g.telefon, h.name AS haus "
        "FROM bookings b JOIN guests g ON g.id=b.guest_id JOIN houses h ON h.id=b.house_id";
    std::vector<std::string> bedingungen;
    sql::Params p;
    if (text::all_digits(jahr)) {
        bedingungen.push_back("substr(b.anreise,1,4)=?");
        p.emplace_back(jahr);
    }
    if (quelle == "micazu") bedingungen.push_back("b.micazu_uid IS NOT NULL");
    if (quelle == "manuell") bedingungen.push_back("b.micazu_uid IS NULL");
    for (size_t i = 0; i < bedingungen.size(); ++i)
        sql += (i ? " AND " : " WHERE ") + bedingungen[i];
    sql += " ORDER BY b.anreise DESC";
    kern::Rows alle = kern::q(sql, p);

    // 4. House, 5. search.
    std::vector<const sql::Row*> rows;
    for (const auto& b : alle)
        if (!text::all_digits(haus) || std::to_string(b["house_id"].as_int()) == haus)
            rows.push_back(&b);
    if (!such.empty()) {
        static const text::Regex nummer("#?\\s*(\\d{1,6})");
        std::vector<const sql::Row*> treffer;
        if (const auto m = nummer.fullmatch(such)) {
            // the id, or the old number right after "Buchungsnr. " in the notes
            const long long n = std::stoll(std::string(m->group(1)));
            const text::Regex notiz("Buchungsnr\\. " + std::to_string(n) + "\\b");
            for (const auto* b : rows) {
                const std::string notizen = (*b)["notizen"].str();
                if ((*b)["id"].as_int() == n || notiz.search(notizen)) treffer.push_back(b);
            }
        } else if (const auto z = gaeste::such_datum(such)) {
            const std::string von = z->von.iso(), bis = z->bis.iso();
            for (const auto* b : rows)
                if ((*b)["anreise"].str() < bis && (*b)["abreise"].str() > von)
                    treffer.push_back(b);
        } else {
            const gaeste::Suchanfrage anfrage(gaeste::such_woerter(such));
            std::array<std::string, 8> puffer;
            std::string nr;
            for (const auto* b : rows) {
                const auto f = [&](const char* k, std::string& pf) {
                    return gaeste::feld_text((*b)[k], pf);
                };
                gaeste::BuchungSuchwerte w;
                w.id = (*b)["id"].as_int();
                w.gast = f("gast", puffer[0]);
                w.haus = f("haus", puffer[1]);
                w.notizen = f("notizen", puffer[2]);
                w.flug_an = f("flug_an", puffer[3]);
                w.flug_ab = f("flug_ab", puffer[4]);
                w.email = f("email", puffer[5]);
                w.telefon = f("telefon", puffer[6]);
                w.micazu_uid = f("micazu_uid", puffer[7]);
                w.status = (*b)["status"].text();
                w.quelle = (*b)["quelle"].text();
                if (anfrage.treffer(gaeste::buchung_felder(w, nr))) treffer.push_back(b);
            }
        }
        rows = std::move(treffer);
    }

    // 6. Counts before the folder, 7. folder, 8. order.
    const std::string heute = text::today().iso();
    json anzahl = {{"aktuell", 0}, {"abgeschlossen", 0}, {"storniert", 0}, {"alle", 0}};
    std::vector<const sql::Row*> gezeigt;
    for (const auto* b : rows) {
        const std::string o = ordner_von(*b, heute);
        anzahl[o] = anzahl[o].get<int>() + 1;
        anzahl["alle"] = anzahl["alle"].get<int>() + 1;
        if (ordner == "alle" || o == ordner) gezeigt.push_back(b);
    }
    if (ordner == "aktuell")
        std::stable_sort(gezeigt.begin(), gezeigt.end(), [](const auto* a, const auto* b) {
            return (*a)["anreise"].str() < (*b)["anreise"].str();
        });

    // 9. Utility marks, 10. old booking numbers.
    const kern::Einstellungen s = kern::get_settings();
    static const text::Regex alte_nummer("Buchungsnr\\. (\\d+)");
    json nk_info = json::object(), excel_nr = json::object(), zeilen = json::array();
    for (const auto* b : gezeigt) {
        const std::string id = std::to_string((*b)["id"].as_int());
        json zeile = zeile_json(*b);
        if ((*b)["status"].str() != "storniert") {
            json mark = nullptr;
            if (const auto nk = preise::nk_summen(*b, s)) {
                mark = {{"art", "abgerechnet"},
                        {"nk", nk->nk.wert},
                        {"saldo", nk->saldo.wert},
                        {"erledigt", (*b)["nk_erledigt"].str()}};
            } else if ((*b)["abreise"].str() <= heute && (*b)["status"].str() == "bestaetigt") {
                mark = {{"art", "fehlt"}, {"erledigt", (*b)["nk_erledigt"].str()}};
            }
            if (!mark.is_null()) {
                // the page reads the mark from its row; a lookup by id would search them all
                zeile["_nk"] = mark;
                neu_anhaengen(nk_info, id, std::move(mark));
            }
        }
        const std::string notizen = (*b)["notizen"].str();
        if (const auto m = alte_nummer.search(notizen)) {
            zeile["_nr"] = std::string(m->group(1));
            neu_anhaengen(excel_nr, id, std::string(m->group(1)));
        }
        zeilen.push_back(std::move(zeile));
    }

    json jahre = json::array();
    for (int j : i18n::buchungsjahre()) jahre.push_back(j);
    json houses = json::array();
    for (const auto& h : kern::q("SELECT * FROM houses ORDER BY id")) houses.push_back(h.to_json());
    // filled in place: a braced list would copy the thousands of rows once more
    jinja::Context c;
    c.emplace("rows", std::move(zeilen));
    c.emplace("jahr", jahr);
    c.emplace("quelle", quelle);
    c.emplace("such", such);
    c.emplace("excel_nr", std::move(excel_nr));
    c.emplace("nk_info", std::move(nk_info));
    c.emplace("ordner", ordner);
    c.emplace("anzahl", std::move(anzahl));
    c.emplace("jahre", std::move(jahre));
    c.emplace("haus", haus);
    c.emplace("houses", std::move(houses));
    return web::render_template("buchungen.html", c);
}

}  // namespace buchungen
