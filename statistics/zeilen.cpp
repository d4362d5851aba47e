#include "statistics/zeilen.hpp"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/fehler.hpp"
#include "core/hausfarben.hpp"
#include "documents/gast_anzeige.hpp"
#include "language/parse.hpp"
#include "lib/text/round.hpp"
#include "pricing/nebenkosten.hpp"
#include "pricing/preiszeile.hpp"

namespace nk_statistik {

namespace {

long jahr_von(std::string_view abreise) {
    long j = 0;
    const char* a = abreise.data();
    const char* e = a + std::min<size_t>(4, abreise.size());
    const auto [p, ec] = std::from_chars(a, e, j);
    if (ec != std::errc() || p != e || a == e)
        throw Fehler("Das Abreisedatum „" + std::string(abreise) +
                     "“ beginnt mit keiner Jahreszahl.");
    return j;
}

// A reading as the price engine takes it: nothing for NULL, whole numbers stay whole.
std::optional<preise::Zahl> lesung(const sql::Value& v) {
    if (v.is_null()) return std::nullopt;
    if (v.is_int()) return preise::Zahl(static_cast<long long>(v.as_int()));
    return preise::Zahl(v.as_double());
}

// "Excel" when the notes carry both marks of the taken-over utility bills.
std::string quelle_aus(std::string_view notizen) {
    const bool excel = notizen.find("aus Excel") != std::string_view::npos &&
                       notizen.find("Nebenkostenabrechnung Nr.") != std::string_view::npos;
    return excel ? "Excel" : "Programm";
}

constexpr const char* METER_STAYS =
    " FROM bookings b JOIN guests g ON g.id=b.guest_id JOIN houses h ON h.id=b.house_id "
    "WHERE b.status != 'storniert' AND (b.strom_ende IS NOT NULL OR b.wasser_ende IS NOT "
    "NULL)";

std::string vierstellig(long j) {
    std::string t = std::to_string(j);
    return std::string(t.size() < 4 ? 4 - t.size() : 0, '0') + t;
}

}  // namespace

std::vector<int> nk_statistik_jahre() {
    std::vector<int> out;
    std::optional<std::string> vor;  // the departures before this text are left to find
    for (;;) {
        // the first step is bounded too, so that every step searches the departures' index
        const auto r = kern::q1(
            std::string("SELECT b.abreise") + METER_STAYS +
                (vor ? " AND b.abreise<?" : " AND b.abreise<=(SELECT MAX(abreise) FROM bookings)") +
                " ORDER BY b.abreise DESC LIMIT 1",
            vor ? sql::Params{*vor} : sql::Params{});
        if (!r || (*r)[0].is_null()) break;
        const std::string abreise = (*r)[0].str();
        out.push_back(static_cast<int>(jahr_von(abreise)));
        std::string naechste = abreise.substr(0, std::min<size_t>(4, abreise.size()));
        if (vor && naechste >= *vor) break;  // a departure stored as a number: no text order
        vor = std::move(naechste);
    }
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

Zeilen nk_statistik_daten(std::optional<long> von_jahr, std::optional<long> nur_jahr) {
    const kern::Einstellungen s = kern::get_settings();
    const bool modus = preise::nk_modus(s);
    // Colours once for all rows.
    std::unordered_map<int64_t, std::string> farben;
    for (const auto& h : kern::q("SELECT * FROM houses"))
        farben.emplace(h["id"].as_int(), kern::hausfarbe(h));

    // Stepped through by position: thousands of rows, read without building records.
    enum Spalte {
        ID,
        AN,
        AB,
        ERW,
        KIND,
        ANZ,
        NOTIZ,
        NK,
        SS,
        SE,
        SF,
        SP,
        WS,
        WE,
        WF,
        WP,
        GAST,
        HAUS,
        HID
    };
    // One year's departures: those whose text begins with the year, which the range lets an
    // index find.
    std::string jahr_sql;
    sql::Params jahr_params;
    if (nur_jahr) {
        if (*nur_jahr < 0 || *nur_jahr > 9999) return {};
        jahr_sql = " AND substr(b.abreise,1,4)=? AND b.abreise>=?";
        jahr_params = {vierstellig(*nur_jahr), vierstellig(*nur_jahr)};
        if (*nur_jahr < 9999) {
            jahr_sql += " AND b.abreise<?";
            jahr_params.emplace_back(vierstellig(*nur_jahr + 1));
        }
    }
    Zeilen out;
    kern::q_zeilenweise(
        "SELECT b.id, b.anreise, b.abreise, b.erwachsene, b.kinder, b.anzahlung, b.notizen, "
        "b.nk_erledigt, b.strom_start, b.strom_ende, b.strom_frei, b.strom_preis, "
        "b.wasser_start, b.wasser_ende, b.wasser_frei, b.wasser_preis, g.name, h.name, h.id" +
            std::string(METER_STAYS) + jahr_sql,
        jahr_params, [&](const sql::Cursor& c) {
            const std::string_view abreise = c.text(AB);
            if (von_jahr && *von_jahr != 0 && jahr_von(abreise) < *von_jahr) return;
            const auto zaehler = [&](int start, int ende, int frei, int preis) {
                return preise::Zaehler{lesung(c.value(start)), lesung(c.value(ende)),
                                       preise::zahl_oder_0(c.value(preis)),
                                       preise::zahl_oder_0(c.value(frei))};
            };
            const preise::Nebenkosten nk =
                preise::utility_calc(zaehler(SS, SE, SF, SP), zaehler(WS, WE, WF, WP));
            Zeile z;
            z.id = c.integer(ID);
            z.haus = c.text(HAUS);
            z.hid = c.integer(HID);
            const auto f = farben.find(z.hid);
            z.farbe = f != farben.end() ? f->second : kern::hausfarbe(z.hid, "");
            z.gast = dokumente::gast_anzeige(c.text(GAST));
            z.anreise = i18n::pdate(c.text(AN));
            z.abreise = i18n::pdate(abreise);
            z.naechte = z.abreise.days() - z.anreise.days();
            z.personen = c.value(ERW).as_int() + c.value(KIND).as_int();
            if (nk.strom) {
                z.kwh = nk.strom->verbrauch;
                z.strom = nk.strom->kosten;
            }
            if (nk.wasser) {
                z.m3 = nk.wasser->verbrauch;
                z.wasser = nk.wasser->kosten;
            }
            z.kosten = text::round_half_even(z.strom + z.wasser, 2);
            z.voraus =
                modus ? text::round_half_even(preise::zahl_oder_0(c.value(ANZ)).wert, 2) : 0.0;
            z.saldo = text::round_half_even(z.voraus - z.kosten, 2);
            z.erledigt = !c.is_null(NK) && !c.text(NK).empty();
            z.quelle = quelle_aus(c.text(NOTIZ));
            out.push_back(std::move(z));
        });
    // By departure, equal departures in reading order; sorting the finished rows costs less
    // than SQLite's sorter. Their departures and places are sorted, not the rows: a row is
    // large, and a merge would move every row at each of its steps.
    std::vector<std::pair<text::Date, size_t>> folge;
    folge.reserve(out.size());
    for (size_t i = 0; i < out.size(); ++i) folge.emplace_back(out[i].abreise, i);
    std::sort(folge.begin(), folge.end());
    Zeilen sortiert;
    sortiert.reserve(out.size());
    for (const auto& [abreise, i] : folge) sortiert.push_back(std::move(out[i]));
    return sortiert;
}

json to_json(const Zeile& z) {
    // Built in key order without lookups: every row of the statistics passes through here.
    json::object_t o;
    o.reserve(z.ausgewertet ? 21 : 18);
    o.emplace_back("id", z.id);
    o.emplace_back("haus", z.haus);
    o.emplace_back("hid", z.hid);
    o.emplace_back("farbe", z.farbe);
    o.emplace_back("gast", z.gast);
    o.emplace_back("anreise", z.anreise.iso());
    o.emplace_back("abreise", z.abreise.iso());
    o.emplace_back("naechte", z.naechte);
    o.emplace_back("personen", z.personen);
    o.emplace_back("kwh", z.kwh);
    o.emplace_back("m3", z.m3);
    o.emplace_back("strom", z.strom);
    o.emplace_back("wasser", z.wasser);
    o.emplace_back("kosten", z.kosten);
    o.emplace_back("voraus", z.voraus);
    o.emplace_back("saldo", z.saldo);
    o.emplace_back("erledigt", z.erledigt);
    o.emplace_back("quelle", z.quelle);
    if (z.ausgewertet) {
        o.emplace_back("je_gast_tag", z.je_gast_tag);
        o.emplace_back("liter_gast_tag", z.liter_gast_tag);
        o.emplace_back("kwh_gast_tag", z.kwh_gast_tag);
    }
    return json(std::move(o));
}

}  // namespace nk_statistik
