#include "pricing/zaehler.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/abgebildet.hpp"
#include "core/datenbank.hpp"
#include "core/fehler.hpp"
#include "core/hausfarben.hpp"
#include "core/kern.hpp"
#include "core/konstanten.hpp"
#include "documents/gast_anzeige.hpp"
#include "language/parse.hpp"
#include "lib/text/date.hpp"
#include "lib/text/regex.hpp"
#include "lib/web/app.hpp"
#include "pricing/nebenkosten.hpp"

namespace zaehler {

namespace {

using preise::json;

bool nur_ziffern(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A house filter of digits names the house with that number (leading zeros do not count).
bool anderes_haus(std::string_view haus, long long id) {
    if (!nur_ziffern(haus)) return false;
    const size_t a = haus.find_first_not_of('0');
    const std::string_view zahl = a == std::string_view::npos ? "0" : haus.substr(a);
    return zahl != std::to_string(id);
}

json wert_json(const sql::Value& v) {
    return v.is_null() ? json(nullptr) : v.to_json();
}

struct Tage {
    std::string heute, bald, grenze;
};

bool gezeigt(const sql::Row& b, std::string_view ansicht, std::string_view jahr, const Tage& t) {
    const std::string& an = b["anreise"].text();
    const std::string& ab = b["abreise"].text();
    if (ansicht == "offen") return an <= t.bald && b["nk_erledigt"].str().empty() && ab >= t.grenze;
    if (ansicht == "jahr") return nur_ziffern(jahr) && std::string_view(ab).substr(0, 4) == jahr;
    return ansicht == "alle";
}

std::string status(const sql::Row& b, bool hat_nk, const Tage& t) {
    if (!b["nk_erledigt"].str().empty()) return "erledigt";
    if (hat_nk) return "abgerechnet";
    const std::string& an = b["anreise"].text();
    if (b["abreise"].text() > t.heute && an <= t.heute) return "laeuft";
    if (an > t.heute) return "kommt";
    return "fehlt";
}

// What a row shows of a meter: consumption and cost.
json messung_json(const std::optional<preise::Zaehlerwerte>& w) {
    if (!w) return nullptr;
    json::object_t o;
    o.reserve(2);
    o.emplace_back("verbrauch", preise::zahl_json(w->verbrauch));
    o.emplace_back("kosten", preise::zahl_json(w->kosten));
    return json(std::move(o));
}

// What a row shows of the statement: the figures, without its lines and their texts.
json abrechnung_json(const sql::Row& b, const kern::Einstellungen& s) {
    const preise::Nebenkosten werte = preise::utility_calc(b);
    const auto x = preise::nk_summen(b, s);
    if (!x) return nullptr;
    json::object_t o;
    o.reserve(5);
    o.emplace_back("nk", preise::zahl_json(x->nk));
    o.emplace_back("voraus", preise::zahl_json(x->voraus));
    o.emplace_back("saldo", preise::zahl_json(x->saldo));
    o.emplace_back("strom", messung_json(werte.strom));
    o.emplace_back("wasser", messung_json(werte.wasser));
    return json(std::move(o));
}

// The booking columns a row shows or works out its figures from.
constexpr const char* ZEILEN_SPALTEN =
    "b.id, b.house_id, b.anreise, b.abreise, b.erwachsene, b.kinder, b.anzahlung, "
    "b.nk_erledigt, b.strom_start, b.strom_ende, b.strom_preis, b.strom_frei, b.wasser_start, "
    "b.wasser_ende, b.wasser_preis, b.wasser_frei, g.name AS gast";

json zeile(const sql::Row& b, std::string gast, const kern::Einstellungen& s,
           const json& vorschlag_strom, const json& vorschlag_wasser, const Tage& t) {
    // What the row shows of the booking: thousands of rows keep no more than that. Built
    // in key order, without lookups.
    json::object_t bj;
    bj.reserve(8);
    for (const char* k : {"id", "anreise", "abreise", "strom_start", "strom_ende", "wasser_start",
                          "wasser_ende", "nk_erledigt"})
        bj.emplace_back(k, b[k].to_json());
    json nk = abrechnung_json(b, s);
    const bool hat_nk = !nk.is_null();
    json naechte = nullptr;
    try {
        naechte = i18n::nights(b);
    } catch (const Fehler&) {
        // an unreadable date must not take the whole list down
    }
    json::object_t z;
    z.reserve(8);
    z.emplace_back("b", json(std::move(bj)));
    z.emplace_back("gast", std::move(gast));
    z.emplace_back("nk", std::move(nk));
    z.emplace_back("naechte", std::move(naechte));
    z.emplace_back("gaeste", b["erwachsene"].as_int() + b["kinder"].as_int());
    z.emplace_back("vorschlag_strom", vorschlag_strom);
    z.emplace_back("vorschlag_wasser", vorschlag_wasser);
    z.emplace_back("status", status(b, hat_nk, t));
    return json(std::move(z));
}

json zeilen_fuer(const kern::Rows& houses, std::string_view haus, std::string_view ansicht,
                 std::string_view jahr, const kern::Einstellungen& s) {
    const text::Date heute = text::today();
    const Tage t{heute.iso(), heute.plus_days(14).iso(), heute.plus_days(-400).iso()};
    json daten = json::array();
    std::vector<const sql::Row*> gewaehlt;
    for (const auto& h : houses)
        if (!anderes_haus(haus, h["id"].as_int())) gewaehlt.push_back(&h);
    if (gewaehlt.empty()) return daten;

    // The confirmed stays of the chosen houses, grouped by house below. A suggestion is the
    // last reading of an earlier stay of the house, so a view of a few stays reads the stays
    // from its first one on, and the last readings before them. Only the columns that decide
    // rows and suggestions are read; the shown ones get the columns of their rows afterwards
    // (the view "alle" shows every stay and reads those columns at once).
    const bool ganz = ansicht == "alle";
    std::string sql = ganz ? std::string("SELECT ") + ZEILEN_SPALTEN
                           : "SELECT b.id, b.house_id, b.anreise, b.abreise, b.nk_erledigt, "
                             "b.strom_ende, b.wasser_ende, g.name AS gast";
    // "+": the window's dates pick the stays, not the status index along all years
    sql += " FROM bookings b JOIN guests g ON g.id=b.guest_id WHERE +b.status='bestaetigt'";
    sql::Params p;
    if (gewaehlt.size() == 1) {
        sql += " AND b.house_id=?";
        p.emplace_back((*gewaehlt.front())["id"]);
    }
    std::string von;  // the first arrival read, when the view is a window
    if (!ganz) {
        std::string fenster = sql.substr(sql.find(" FROM "));
        sql::Params fp = p;
        if (ansicht == "offen") {
            // found through the few stays without statement that departed lately, not
            // through every arrival before the window's end
            fenster += " AND +b.anreise<=? AND COALESCE(b.nk_erledigt,'')='' AND b.abreise>=?";
            fp.emplace_back(t.bald);
            fp.emplace_back(t.grenze);
        } else if (ansicht == "jahr" && nur_ziffern(jahr)) {
            // the departures that begin with the year lie between it and the next prefix,
            // so only the year's stays are read along the departure index
            std::string danach(jahr);
            ++danach.back();
            fenster += " AND substr(b.abreise,1,4)=? AND b.abreise>=? AND b.abreise<?";
            fp.emplace_back(std::string(jahr));
            fp.emplace_back(std::string(jahr));
            fp.emplace_back(std::move(danach));
        } else {
            fenster += " AND 0";
        }
        const auto r = kern::q1("SELECT MIN(b.anreise), MAX(b.anreise)" + fenster, fp);
        if (!r || (*r)[0].is_null()) {
            sql += " AND 0";
        } else {
            von = (*r)[0].str();
            sql += " AND b.anreise>=? AND b.anreise<=?";
            p.emplace_back((*r)[0]);
            p.emplace_back((*r)[1]);
        }
    }
    sql += " ORDER BY b.house_id, b.anreise, b.id";
    const kern::Rows buchungen = kern::q(sql, p);

    // The last reading in `spalte` of a stay of the house that arrived before `von`, walked
    // backwards through the house's arrivals.
    const auto letzter_stand = [&](long long hid, const char* spalte) -> json {
        const std::string s = std::string("SELECT b.") + spalte +
                              ", g.name FROM bookings b JOIN guests g ON g.id=b.guest_id "
                              "WHERE b.house_id=? AND +b.status='bestaetigt' AND b.anreise<? "
                              "AND b." +
                              spalte + " IS NOT NULL ORDER BY b.anreise DESC, b.id DESC";
        for (const char* grenze : {" LIMIT 8", ""}) {
            const kern::Rows r = kern::q(s + grenze, {hid, von});
            for (const auto& z : r) {
                const std::string gast = dokumente::gast_anzeige(z[1].str());
                if (!kern::BLOCKIERUNG.search(gast)) return wert_json(z[0]);
            }
            if (r.size() < 8) break;
        }
        return nullptr;
    };

    struct Offen {
        const sql::Row* b;
        std::string gast;
        json strom, wasser;
    };
    std::vector<std::vector<Offen>> je_haus(gewaehlt.size());
    json ids = json::array();
    for (size_t i = 0; i < gewaehlt.size(); ++i) {
        const long long id = (*gewaehlt[i])["id"].as_int();
        const auto von_haus = std::lower_bound(
            buchungen.begin(), buchungen.end(), id,
            [](const sql::Row& b, long long x) { return b["house_id"].as_int() < x; });
        if (von_haus == buchungen.end() || (*von_haus)["house_id"].as_int() != id) continue;
        json strom = nullptr, wasser = nullptr;
        if (!von.empty()) {
            strom = letzter_stand(id, "strom_ende");
            wasser = letzter_stand(id, "wasser_ende");
        }
        for (auto it = von_haus; it != buchungen.end() && (*it)["house_id"].as_int() == id; ++it) {
            const sql::Row& b = *it;
            std::string gast = dokumente::gast_anzeige(b["gast"].str());
            if (kern::BLOCKIERUNG.search(gast)) continue;
            if (gezeigt(b, ansicht, jahr, t)) {
                je_haus[i].push_back({&b, std::move(gast), strom, wasser});
                ids.push_back(b["id"].as_int());
            }
            if (!b["strom_ende"].is_null()) strom = wert_json(b["strom_ende"]);
            if (!b["wasser_ende"].is_null()) wasser = wert_json(b["wasser_ende"]);
        }
    }

    std::unordered_map<long long, sql::Row> voll;
    if (!ganz && !ids.empty())
        for (auto& b : kern::q(std::string("SELECT ") + ZEILEN_SPALTEN +
                                   " FROM bookings b JOIN guests g ON g.id=b.guest_id WHERE b.id "
                                   "IN (SELECT value FROM json_each(?))",
                               {ids.dump()}))
            voll.emplace(b["id"].as_int(), std::move(b));

    for (size_t i = 0; i < gewaehlt.size(); ++i) {
        json zeilen = json::array();
        for (Offen& o : je_haus[i]) {
            const auto v = voll.find(o.b->operator[]("id").as_int());
            if (!ganz && v == voll.end()) continue;  // deleted in between
            zeilen.push_back(
                zeile(ganz ? *o.b : v->second, std::move(o.gast), s, o.strom, o.wasser, t));
        }
        json abschnitt;
        abschnitt["h"] = gewaehlt[i]->to_json();
        abschnitt["farbe"] = kern::hausfarbe(*gewaehlt[i]);
        abschnitt["zeilen"] = std::move(zeilen);
        daten.push_back(std::move(abschnitt));
    }
    return daten;
}

// The rows of the page, kept until the last of them is sent.
struct Stuecke {
    std::vector<json> teile;  // per house with rows: its rows
    bool nk_modus = false;
    size_t teil = 0, naechste = 0;  // the next row to send
};

constexpr std::string_view ZEILEN_MARKE = "<!--ZEILEN-->";
// Rows per rendered piece: enough that a piece costs little beyond its rows.
constexpr size_t STUECK = 200;

// The next rows of house piece `teil`, or nothing once they are all sent.
std::optional<std::string> zeilen_stueck(Stuecke& st, size_t teil) {
    if (teil != st.teil) {
        st.teil = teil;
        st.naechste = 0;
    }
    if (teil >= st.teile.size() || st.naechste >= st.teile[teil].size()) return std::nullopt;
    json& zeilen = st.teile[teil];
    const size_t bis = std::min(zeilen.size(), st.naechste + STUECK);
    json rows = json::array();
    for (size_t i = st.naechste; i < bis; ++i) rows.push_back(std::move(zeilen[i]));
    st.naechste = bis;
    if (bis == zeilen.size()) zeilen = json::array();  // sent: no need to keep it
    jinja::Context c;
    c.emplace("rows", std::move(rows));
    c.emplace("nk_modus", st.nk_modus);
    return web::render_template("_zaehler_zeilen.html", c).body;
}
}  // namespace

web::Response zaehler_seite(web::Request& r) {
    static const char* const SCHLUESSEL[] = {"haus", "ansicht", "jahr"};
    if (std::any_of(std::begin(SCHLUESSEL), std::end(SCHLUESSEL),
                    [&](const char* k) { return r.args.contains(k); })) {
        json f;
        for (const char* k : SCHLUESSEL) f[k] = r.args.get(k);
        r.session.set("nk_filter", std::move(f));
    }
    const json* gemerkt = r.session.get("nk_filter");
    const auto wert = [&](const char* k, std::string standard) {
        std::string v;
        if (const std::string* a = r.args.find(k))
            v = *a;
        else if (gemerkt && gemerkt->is_object() && gemerkt->contains(k) &&
                 (*gemerkt)[k].is_string())
            v = (*gemerkt)[k].get<std::string>();
        return v.empty() ? standard : v;
    };
    const std::string haus = wert("haus", "");
    const std::string ansicht = wert("ansicht", "offen");
    const std::string jahr = wert("jahr", std::to_string(text::today().y));

    const kern::Einstellungen s = kern::get_settings();
    const kern::Rows houses = kern::q("SELECT * FROM houses ORDER BY id");
    json daten;
    {
        const kern::Abgebildet abgebildet;
        daten = zeilen_fuer(houses, haus, ansicht, jahr, s);
    }
    long fehlt = 0;
    // The rows leave the page's data for the pieces that send them; the page keeps their count.
    auto stuecke = std::make_shared<Stuecke>();
    stuecke->nk_modus = preise::nk_modus(s);
    for (auto& a : daten) {
        json& zeilen = a["zeilen"];
        for (const auto& z : zeilen) fehlt += z["status"] == "fehlt";
        const size_t n = zeilen.size();
        if (n > 0) stuecke->teile.push_back(std::move(zeilen));
        zeilen = n;
    }
    json hs = json::array();
    for (const auto& h : houses) hs.push_back(h.to_json());
    json jahre = json::array();
    for (int j : i18n::buchungsjahre()) jahre.push_back(j);
    // Emplaced, not listed: a listed context copies every row once more.
    jinja::Context c;
    c.emplace("daten", std::move(daten));
    c.emplace("haus", haus);
    c.emplace("ansicht", ansicht);
    c.emplace("jahr", jahr);
    c.emplace("jahre", std::move(jahre));
    c.emplace("houses", std::move(hs));
    c.emplace("fehlt", fehlt);
    c.emplace("ZEILEN", jinja::Value(jinja::Markup{std::string(ZEILEN_MARKE)}));
    std::string seite = web::render_template("zaehler.html", c).body;
    return web::streamed_html(std::move(seite), ZEILEN_MARKE,
                              [stuecke](size_t teil) { return zeilen_stueck(*stuecke, teil); });
}

namespace {

const text::Regex FELD(R"(^(?:strom|wasser)_(?:start|ende)_(\d+)$)");
const char* const SPALTEN[] = {"strom_start", "strom_ende", "wasser_start", "wasser_ende"};

}  // namespace

web::Response zaehler_speichern(web::Request& r) {
    std::set<long long> ids;
    for (const auto& [name, _] : r.form.items)
        if (const auto m = FELD.match(name)) {
            const std::string_view z = m->group(1);
            if (z.size() <= 18 && nur_ziffern(z)) ids.insert(std::stoll(std::string(z)));
        }

    long geschrieben = 0;
    std::vector<std::string> fehler;
    for (const long long id : ids) {
        const auto b = kern::q1(
            "SELECT b.*, g.name AS gast FROM bookings b JOIN guests g ON g.id=b.guest_id "
            "WHERE b.id=?",
            {id});
        if (!b) continue;
        const std::string kopf =
            "#" + std::to_string(id) + " " + dokumente::gast_anzeige((*b)["gast"].str()) + ": ";
        std::optional<double> alt[4], neu[4];
        bool lesbar = true;
        for (int i = 0; i < 4; ++i) {
            alt[i] = (*b)[SPALTEN[i]].opt_double();
            // A field the form does not carry keeps its reading; only a blank one clears it.
            const std::string* feld =
                r.form.find(std::string(SPALTEN[i]) + "_" + std::to_string(id));
            if (!feld) {
                neu[i] = alt[i];
                continue;
            }
            try {
                neu[i] = preise::zaehler_zahl(*feld);
            } catch (const Fehler&) {
                lesbar = false;
            }
        }
        for (int i : {0, 2}) lesbar = lesbar && preise::zaehler_paar_endlich(neu[i], neu[i + 1]);
        if (!lesbar) {
            fehler.push_back(kopf + "ungültige Zahl");
            continue;
        }
        for (int i : {0, 2}) {
            if (neu[i] && neu[i + 1] && *neu[i + 1] < *neu[i]) {
                fehler.push_back(kopf + (i == 0 ? "Strom" : "Wasser") +
                                 " – Endstand kleiner als Anfangsstand");
                neu[i + 1] = alt[i + 1];
            }
        }
        if (std::equal(std::begin(neu), std::end(neu), std::begin(alt))) continue;
        kern::ex(
            "UPDATE bookings SET strom_start=?, strom_ende=?, wasser_start=?, wasser_ende=? "
            "WHERE id=?",
            {neu[0], neu[1], neu[2], neu[3], id});
        ++geschrieben;
    }
    if (geschrieben > 0)
        kern::flash("Zählerstände gespeichert (" + std::to_string(geschrieben) + " Buchung" +
                        (geschrieben == 1 ? "" : "en") + ").",
                    "ok");
    else if (fehler.empty())
        kern::flash("Keine Änderungen.", "ok");
    for (const auto& f : fehler) kern::flash(f, "err");
    return web::redirect(web::url_for("zaehler_seite"));
}

json zaehler_zeilen(std::string_view haus, std::string_view ansicht, std::string_view jahr) {
    const kern::Einstellungen s = kern::get_settings();
    return zeilen_fuer(kern::q("SELECT * FROM houses ORDER BY id"), haus, ansicht, jahr, s);
}

}  // namespace zaehler
