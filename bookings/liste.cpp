#include "bookings/liste.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/abgebildet.hpp"
#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "core/einstellungen.hpp"
#include "guests/such_datum.hpp"
#include "guests/suchbestand.hpp"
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

// What the list shows of a stay, as read: the values print as stored. The whole row of every
// stay of the years would cost several times as much to hold.
struct Eintrag {
    sql::Value id, status, gast, haus, anreise, abreise, naechte, micazu_uid;
    json nk;         // the utility mark, or null
    std::string nr;  // the old booking number from the notes, or empty
};

// The columns the list reads, in this order.
constexpr const char* SPALTEN =
    "b.id, b.status, g.name AS gast, h.name AS haus, b.anreise, b.abreise, "
    "CAST(julianday(b.abreise)-julianday(b.anreise) AS INTEGER) AS naechte, b.micazu_uid, "
    "b.notizen, b.nk_erledigt, b.anzahlung, b.strom_start, b.strom_ende, b.strom_preis, "
    "b.strom_frei, b.wasser_start, b.wasser_ende, b.wasser_preis, b.wasser_frei";
constexpr int NOTIZEN = 8, NK_ERLEDIGT = 9, ZAEHLER = 10;
// What the utility figures read, from column ZAEHLER on.
const std::array<const char*, 9> ZAEHLER_SPALTEN = {"anzahlung",   "strom_start",  "strom_ende",
                                                    "strom_preis", "strom_frei",   "wasser_start",
                                                    "wasser_ende", "wasser_preis", "wasser_frei"};

// The stay under the cursor with its utility mark and old booking number.
Eintrag eintrag(const sql::Cursor& c, const kern::Einstellungen& s, const std::string& heute) {
    static const text::Regex alte_nummer("Buchungsnr\\. (\\d+)");
    static const auto zaehler_namen = std::make_shared<const std::vector<std::string>>(
        ZAEHLER_SPALTEN.begin(), ZAEHLER_SPALTEN.end());
    Eintrag e{c.value(0), c.value(1), c.value(2), c.value(3), c.value(4),
              c.value(5), c.value(6), c.value(7), nullptr,    {}};
    const std::string status = e.status.str();
    if (status != "storniert") {
        std::vector<sql::Value> werte;
        werte.reserve(ZAEHLER_SPALTEN.size());
        for (size_t i = 0; i < ZAEHLER_SPALTEN.size(); ++i)
            werte.push_back(c.value(ZAEHLER + static_cast<int>(i)));
        const std::string erledigt(c.text(NK_ERLEDIGT));
        if (const auto nk = preise::nk_summen(sql::Row(zaehler_namen, std::move(werte)), s)) {
            e.nk = {{"art", "abgerechnet"},
                    {"nk", nk->nk.wert},
                    {"saldo", nk->saldo.wert},
                    {"erledigt", erledigt}};
        } else if (e.abreise.str() <= heute && status == "bestaetigt") {
            e.nk = {{"art", "fehlt"}, {"erledigt", erledigt}};
        }
    }
    const std::string notizen(c.text(NOTIZEN));
    if (const auto m = alte_nummer.search(notizen)) e.nr = std::string(m->group(1));
    return e;
}

// The row as the page reads it, written into the row of the piece before: its eight
// columns keep their names and places, the utility mark and old number follow when set.
void zeile_setzen(json& z, Eintrag& e) {
    static const char* const NAMEN[] = {"id",      "status",  "gast",    "haus",
                                        "anreise", "abreise", "naechte", "micazu_uid"};
    if (!z.is_object()) z = json::object();
    auto& m = z.get_ref<json::object_t&>();
    using Basis = std::vector<std::pair<const std::string, json>>;
    auto& basis = static_cast<Basis&>(m);
    if (basis.size() < 8) {
        basis.clear();
        basis.reserve(10);
        for (const char* n : NAMEN) basis.emplace_back(n, nullptr);
    }
    while (basis.size() > 8) basis.pop_back();
    const sql::Value* const WERTE[] = {&e.id,      &e.status,  &e.gast,    &e.haus,
                                       &e.anreise, &e.abreise, &e.naechte, &e.micazu_uid};
    for (size_t i = 0; i < 8; ++i) WERTE[i]->assign_to(basis[i].second);
    if (!e.nk.is_null()) basis.emplace_back("_nk", std::move(e.nk));
    if (!e.nr.empty()) basis.emplace_back("_nr", std::move(e.nr));
}

std::string ordner_aus(const std::string& status, const std::string& abreise,
                       std::string_view heute) {
    if (status == "storniert") return "storniert";
    if (abreise < heute) return "abgeschlossen";
    return "aktuell";
}

// The rows of the folder, kept until the last of them is sent: the closed folder holds every
// stay of the years, so the page goes out in pieces and never whole.
struct Liste {
    std::vector<Eintrag> gezeigt;
    size_t gesendet = 0;
    json rows;  // the values of the piece rendered last, reused by the next
};

constexpr std::string_view ZEILEN_MARKE = "<!--ZEILEN-->";
// Rows per rendered piece: enough that a piece costs little beyond its rows.
constexpr size_t STUECK = 250;

// The next rows in the folder's order, or nothing once they are all sent.
std::optional<std::string> listen_stueck(Liste& l) {
    if (l.gesendet >= l.gezeigt.size()) return std::nullopt;
    const size_t bis = std::min(l.gezeigt.size(), l.gesendet + STUECK);
    if (!l.rows.is_array()) l.rows = json::array();
    auto& rows = l.rows.get_ref<json::array_t&>();
    rows.resize(bis - l.gesendet);
    for (size_t i = l.gesendet; i < bis; ++i) zeile_setzen(rows[i - l.gesendet], l.gezeigt[i]);
    l.gesendet = bis;
    if (l.gesendet == l.gezeigt.size()) l.gezeigt = std::vector<Eintrag>();
    jinja::Context c;
    c.emplace("rows", jinja::Value::ref(l.rows));
    return web::render_template("_buchungen_zeilen.html", c).body;
}

// The four folder counts of a filter.
struct Zaehlung {
    int alle = 0, storniert = 0, abgeschlossen = 0;
};

// Counted for one state of the database: the closed folder and "all" count every stay of
// the years, while the folder shown reads only its own rows. The counts of the last few
// filters are kept (the day is one of the parameters) until anything changes.
Zaehlung ordner_zaehlen(const std::string& sql, const sql::Params& p) {
    const auto lesen = [&] {
        const auto z = kern::q1(sql, p);
        return Zaehlung{static_cast<int>((*z)[0].as_int()), static_cast<int>((*z)[1].as_double()),
                        static_cast<int>((*z)[2].as_double())};
    };
    if (kern::gebunden()) return lesen();
    std::string schluessel = sql;
    for (const sql::Value& v : p) schluessel += '\n' + v.to_json().dump();
    // a search's found stays are a parameter: a long list is counted anew each time
    if (schluessel.size() > 4096) return lesen();
    static std::mutex sperre;
    static uint64_t stand = 0;
    static std::map<std::string, Zaehlung> gemerkt;
    const uint64_t jetzt = kern::datenstand();  // before anything is read
    {
        const std::lock_guard lock(sperre);
        if (stand == jetzt)
            if (const auto it = gemerkt.find(schluessel); it != gemerkt.end()) return it->second;
    }
    const Zaehlung z = lesen();
    const std::lock_guard lock(sperre);
    if (stand != jetzt || gemerkt.size() >= 16) {
        gemerkt.clear();
        stand = jetzt;
    }
    gemerkt[std::move(schluessel)] = z;
    return z;
}

}  // namespace

std::string ordner_von(const sql::Row& b, std::string_view heute) {
    return ordner_aus(b["status"].str(), b["abreise"].str(), heute);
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
    const std::string such(text::stripped(wert("q")));
    std::string ordner = wert("ordner");
    if (ordner != "aktuell" && ordner != "abgeschlossen" && ordner != "storniert" &&
        ordner != "alle")
        ordner = "aktuell";

    // 3.-5. Year, source, house and search become conditions of the query, so that a folder
    // reads only its own rows and the counts are summed by the database.
    const std::string heute = text::today().iso();
    std::string bedingung;
    sql::Params p;
    const auto und = [&](std::string_view b) {
        bedingung += bedingung.empty() ? " WHERE " : " AND ";
        bedingung += b;
    };
    if (text::all_digits(jahr)) {
        und("substr(b.anreise,1,4)=?");
        p.emplace_back(jahr);
    }
    if (quelle == "micazu") und("b.micazu_uid IS NOT NULL");
    if (quelle == "manuell") und("b.micazu_uid IS NULL");
    if (text::all_digits(haus)) {
        // the id written without leading zeros is the only text that names a house
        const size_t ziffern = haus.size();
        const std::string ohne_nullen = haus.substr(std::min(haus.find_first_not_of('0'), ziffern));
        if (ziffern <= 18 && ohne_nullen == haus) {
            und("b.house_id=?");
            p.emplace_back(static_cast<int64_t>(std::stoll(haus)));
        } else {
            und("0");
        }
    }
    // A booking number also finds the notes that hold it; the pattern decides below.
    std::optional<text::Regex> notiz_nummer;
    int64_t nummer_n = 0;
    if (!such.empty()) {
        static const text::Regex nummer("#?\\s*(\\d{1,6})");
        if (const auto m = nummer.fullmatch(such)) {
            nummer_n = std::stoll(std::string(m->group(1)));
            const std::string n = std::to_string(nummer_n);
            und("(b.id=? OR instr(b.notizen, ?)>0)");
            p.emplace_back(nummer_n);
            p.emplace_back("Buchungsnr. " + n);
            notiz_nummer.emplace("Buchungsnr\\. " + n + "\\b");
        } else if (const auto z = gaeste::such_datum(such)) {
            und("b.anreise<? AND b.abreise>?");
            p.emplace_back(z->bis.iso());
            p.emplace_back(z->von.iso());
        } else {
            const auto ids = gaeste::suchbestand()->buchungen.gefunden(
                gaeste::Suchanfrage(gaeste::such_woerter(such)));
            und("b.id IN (SELECT value FROM json_each(?))");
            p.emplace_back(nlohmann::json(ids).dump());
        }
    }
    const std::string von =
        " FROM bookings b JOIN guests g ON g.id=b.guest_id JOIN houses h ON h.id=b.house_id";
    const auto passt = [&](const sql::Cursor& c) {
        if (!notiz_nummer || c.value(0).as_int() == nummer_n) return true;
        const std::string notizen(c.text(NOTIZEN));
        return notiz_nummer->search(notizen).has_value();
    };

    // 6. Counts before the folder.
    int storniert = 0, abgeschlossen = 0, alle_zahl = 0;
    if (!notiz_nummer) {
        sql::Params pz = {heute};
        pz.insert(pz.end(), p.begin(), p.end());
        const Zaehlung z = ordner_zaehlen(
            "SELECT COUNT(*), TOTAL(b.status='storniert'), "
            "TOTAL(COALESCE(b.status,'')!='storniert' AND b.abreise<?)" +
                von + bedingung,
            pz);
        alle_zahl = z.alle;
        storniert = z.storniert;
        abgeschlossen = z.abgeschlossen;
    }

    // 7. Folder, 8. order: the next arrival first in "aktuell", else the latest. Equal
    // arrivals by id.
    std::string sql = "SELECT " + std::string(SPALTEN) + von + bedingung;
    sql::Params pr = p;
    if (notiz_nummer) {
        // a handful of rows: the folder is decided here, as it is for the counts
    } else if (ordner == "aktuell") {
        sql += (bedingung.empty() ? " WHERE " : " AND ") +
               std::string("COALESCE(b.status,'')!='storniert' AND b.abreise>=?");
        pr.emplace_back(heute);
    } else if (ordner == "abgeschlossen") {
        sql += (bedingung.empty() ? " WHERE " : " AND ") +
               std::string("COALESCE(b.status,'')!='storniert' AND b.abreise<?");
        pr.emplace_back(heute);
    } else if (ordner == "storniert") {
        sql += (bedingung.empty() ? " WHERE " : " AND ") + std::string("b.status='storniert'");
    }
    // "+": the current stays are found along the departure index and then sorted, not
    // sought among all stays along the arrival index
    sql += ordner == "aktuell" ? " ORDER BY +b.anreise, b.id" : " ORDER BY b.anreise DESC, b.id";
    auto liste = std::make_shared<Liste>();
    const kern::Einstellungen einstellungen = kern::get_settings();
    // the current folder is a window of a few stays; the others reach back over the years
    std::optional<kern::Abgebildet> abgebildet;
    if (ordner != "aktuell") abgebildet.emplace();
    kern::q_zeilenweise(sql, pr, [&](const sql::Cursor& c) {
        if (!passt(c)) return;
        Eintrag e = eintrag(c, einstellungen, heute);
        if (notiz_nummer) {
            const std::string o = ordner_aus(e.status.str(), e.abreise.str(), heute);
            ++alle_zahl;
            storniert += o == "storniert";
            abgeschlossen += o == "abgeschlossen";
            if (ordner != "alle" && o != ordner) return;
        }
        liste->gezeigt.push_back(std::move(e));
    });
    abgebildet.reset();
    const json anzahl = {{"aktuell", alle_zahl - storniert - abgeschlossen},
                         {"abgeschlossen", abgeschlossen},
                         {"storniert", storniert},
                         {"alle", alle_zahl}};

    json jahre = json::array();
    for (int j : i18n::buchungsjahre()) jahre.push_back(j);
    json houses = json::array();
    for (const auto& h : kern::q("SELECT * FROM houses ORDER BY id")) houses.push_back(h.to_json());
    jinja::Context c;
    // the page needs only whether there are rows: they come in pieces
    c.emplace("rows", jinja::Value(liste->gezeigt.size()));
    c.emplace("jahr", jahr);
    c.emplace("quelle", quelle);
    c.emplace("such", such);
    c.emplace("ordner", ordner);
    c.emplace("anzahl", std::move(anzahl));
    c.emplace("jahre", std::move(jahre));
    c.emplace("haus", haus);
    c.emplace("houses", std::move(houses));
    c.emplace("ZEILEN", jinja::Value(jinja::Markup{std::string(ZEILEN_MARKE)}));
    std::string seite = web::render_template("buchungen.html", c).body;
    return web::streamed_html(std::move(seite), ZEILEN_MARKE,
                              [liste](size_t) { return listen_stueck(*liste); });
}

}  // namespace buchungen
