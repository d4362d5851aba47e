#include "statistics/zeilen.hpp"

#include <charconv>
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

long jahr_von(const std::string& abreise) {
    long j = 0;
    const char* a = abreise.data();
    const char* e = a + std::min<size_t>(4, abreise.size());
    const auto [p, ec] = std::from_chars(a, e, j);
    if (ec != std::errc() || p != e || a == e)
        throw Fehler("Das Abreisedatum „" + abreise + "“ beginnt mit keiner Jahreszahl.");
    return j;
}

}  // namespace

std::string quelle_aus(std::string_view notizen) {
    const bool excel = notizen.find("aus Excel") != std::string_view::npos &&
                       notizen.find("Nebenkostenabrechnung Nr.") != std::string_view::npos;
    return excel ? "Excel" : "Programm";
}

Zeilen nk_statistik_daten(std::optional<long> von_jahr) {
    const kern::Einstellungen s = kern::get_settings();
    const bool modus = preise::nk_modus(s);
    // Colours once for all rows.
    std::unordered_map<int64_t, std::string> farben;
    for (const auto& h : kern::q("SELECT * FROM houses"))
        farben.emplace(h["id"].as_int(), kern::hausfarbe(h));

    const kern::Rows rows = kern::q(
        "SELECT b.id, b.anreise, b.abreise, b.erwachsene, b.kinder, b.anzahlung, b.notizen, "
        "b.nk_erledigt, b.strom_start, b.strom_ende, b.strom_frei, b.strom_preis, "
        "b.wasser_start, b.wasser_ende, b.wasser_frei, b.wasser_preis, g.name AS gast, "
        "h.name AS haus, h.id AS hid FROM bookings b JOIN guests g ON g.id=b.guest_id "
        "JOIN houses h ON h.id=b.house_id WHERE b.status != 'storniert' "
        "AND (b.strom_ende IS NOT NULL OR b.wasser_ende IS NOT NULL) ORDER BY b.abreise");
    Zeilen out;
    out.reserve(rows.size());
    for (const sql::Row& b : rows) {
        if (von_jahr && *von_jahr != 0 && jahr_von(b["abreise"].str()) < *von_jahr) continue;
        const preise::Nebenkosten nk = preise::utility_calc(b);
        Zeile z;
        z.id = b["id"].as_int();
        z.haus = b["haus"].str();
        z.hid = b["hid"].as_int();
        const auto f = farben.find(z.hid);
        z.farbe = f != farben.end() ? f->second : kern::hausfarbe(z.hid, "");
        z.gast = dokumente::gast_anzeige(b["gast"].str());
        z.anreise = i18n::pdate(b["anreise"]);
        z.abreise = i18n::pdate(b["abreise"]);
        z.naechte = z.abreise.days() - z.anreise.days();
        z.personen = b["erwachsene"].as_int() + b["kinder"].as_int();
        if (nk.strom) {
            z.kwh = nk.strom->verbrauch;
            z.strom = nk.strom->kosten;
        }
        if (nk.wasser) {
            z.m3 = nk.wasser->verbrauch;
            z.wasser = nk.wasser->kosten;
        }
        z.kosten = text::round_half_even(z.strom + z.wasser, 2);
        z.voraus = modus ? text::round_half_even(preise::zahl_oder_0(b["anzahlung"]).wert, 2) : 0.0;
        z.saldo = text::round_half_even(z.voraus - z.kosten, 2);
        z.erledigt = !b["nk_erledigt"].str().empty();
        z.quelle = quelle_aus(b["notizen"].str());
        out.push_back(std::move(z));
    }
    return out;
}

json to_json(const Zeile& z) {
    json j{{"id", z.id},
           {"haus", z.haus},
           {"hid", z.hid},
           {"farbe", z.farbe},
           {"gast", z.gast},
           {"anreise", z.anreise.iso()},
           {"abreise", z.abreise.iso()},
           {"naechte", z.naechte},
           {"personen", z.personen},
           {"kwh", z.kwh},
           {"m3", z.m3},
           {"strom", z.strom},
           {"wasser", z.wasser},
           {"kosten", z.kosten},
           {"voraus", z.voraus},
           {"saldo", z.saldo},
           {"erledigt", z.erledigt},
           {"quelle", z.quelle}};
    if (z.ausgewertet) {
        j["je_gast_tag"] = z.je_gast_tag;
        j["liter_gast_tag"] = z.liter_gast_tag;
        j["kwh_gast_tag"] = z.kwh_gast_tag;
    }
    return j;
}

}  // namespace nk_statistik
