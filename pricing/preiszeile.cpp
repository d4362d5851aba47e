/*
 * Adds up price lines into a totals record and carries both to and from JSON. `totals` prefers the
 * `summe` that `summen_setzen` stores on a line, groups by tax rate and has `vat_part` take the
 * tax out of each group. The deposit comes in as an argument; `anz_abzug` derives one from a
 * booking row and is 0 while `nk_modus` holds. The readers take stored sums as they stand and do
 * not recalculate them.
 */
#include "pricing/preiszeile.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "lib/text/round.hpp"

namespace preise {

Zahl vat_part(Zahl gross, std::optional<Zahl> rate) {
    // A rate of -100 % would divide by zero; no such rate contains any tax.
    if (!rate || rate->wert == 0.0 || rate->wert == -100.0) return Zahl(0);
    // The gross amount is divided back to net and the difference is the tax: 119 at 19 % gives 119
    // - 119 / 1.19 = 19.00.
    return Zahl(text::round_half_even(gross.wert - gross.wert / (1.0 + rate->wert / 100.0), 2));
}

// Tax is taken from the sum of each rate's group, not line by line, because rounding each line
// would drift: two lines of 10.00 at 7 % give 1.31 on 20.00, but 0.65 + 0.65 = 1.30 singly.
Summen totals(const Preiszeilen& lines, std::optional<Zahl> anzahlung) {
    struct Gruppe {
        Zahl rate;
        Zahl summe;
    };
    std::vector<Gruppe> gruppen;
    Zahl gesamt(0);
    for (const auto& l : lines) {
        // A stored sum wins over menge × preis, so a line changed after `summen_setzen` needs that
        // call again.
        const Zahl su = l.summe ? *l.summe : l.betrag();
        gesamt = plus(gesamt, su);
        auto g = std::find_if(gruppen.begin(), gruppen.end(),
                              [&](const Gruppe& x) { return x.rate.wert == l.mwst.wert; });
        if (g == gruppen.end()) {
            gruppen.push_back({l.mwst, Zahl(0)});
            // push_back may move the vector's storage, so the iterator has to be taken anew.
            g = gruppen.end() - 1;
        }
        g->summe = plus(g->summe, su);
    }
    Summen t;
    t.brutto = runden(gesamt);
    for (const auto& g : gruppen) {
        const Zahl steuer = vat_part(g.summe, g.rate);
        // Net is gross minus the rounded tax, so the two add up to the group's gross. The values
        // are positional and share one type: reordering the fields of MwstPosten would still
        // compile.
        t.vat.push_back({g.rate, runden(g.summe), steuer, runden(minus(g.summe, steuer))});
    }
    std::stable_sort(t.vat.begin(), t.vat.end(), [](const MwstPosten& a, const MwstPosten& b) {
        return a.rate.wert < b.rate.wert;
    });
    const Zahl a = (anzahlung && anzahlung->wert != 0.0) ? *anzahlung : Zahl(0);
    t.anzahlung = runden(a);
    // Goes below zero when the deposit exceeds the total.
    t.offen = runden(minus(t.brutto, a));
    return t;
}

bool nk_modus(const kern::Einstellungen& s) {
    const auto it = s.find("anzahlung_modus");
    if (it == s.end() || it->second.empty()) return true;
    return it->second == "nebenkosten";
}

Zahl anz_abzug(const sql::Row& b, const kern::Einstellungen& s) {
    if (nk_modus(s)) return Zahl(0);
    return zahl_oder_0(b["anzahlung"]);
}

void summen_setzen(Preiszeilen& lines) {
    for (auto& l : lines) l.summe = l.betrag();
}

json to_json(const Preiszeile& z) {
    json j;
    j["text"] = z.text;
    j["menge"] = zahl_json(z.menge);
    j["einheit"] = z.einheit;
    j["preis"] = zahl_json(z.preis);
    j["mwst"] = zahl_json(z.mwst);
    j["kat"] = z.kat;
    // Optional fields are written only when set, so that `zeile_aus_json` can tell an unset field
    // from a zero or empty one.
    if (z.summe) j["summe"] = zahl_json(*z.summe);
    if (z.menge_text) j["menge_text"] = *z.menge_text;
    if (z.rabatt_auf_ueb) j["rabatt_auf_ueb"] = *z.rabatt_auf_ueb;
    if (z.rabatt_prozent) j["rabatt_prozent"] = zahl_json(*z.rabatt_prozent);
    return j;
}

json to_json(const Preiszeilen& zs) {
    // Starting from an explicit array makes an empty list come out as [] instead of null.
    json j = json::array();
    for (const auto& z : zs) j.push_back(to_json(z));
    return j;
}

json to_json(const MwstPosten& m) {
    json j;
    j["rate"] = zahl_json(m.rate);
    j["brutto"] = zahl_json(m.brutto);
    j["steuer"] = zahl_json(m.steuer);
    j["netto"] = zahl_json(m.netto);
    return j;
}

json to_json(const Summen& t) {
    json j;
    j["brutto"] = zahl_json(t.brutto);
    j["vat"] = json::array();
    for (const auto& m : t.vat) j["vat"].push_back(to_json(m));
    j["anzahlung"] = zahl_json(t.anzahlung);
    j["offen"] = zahl_json(t.offen);
    return j;
}

namespace {
std::string text_von(const json& j, const char* key) {
    const auto it = j.find(key);
    return (it != j.end() && it->is_string()) ? it->get<std::string>() : std::string();
}
Zahl zahl_von(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() ? zahl_aus_json(*it) : Zahl(0);
}
}  // namespace

Preiszeile zeile_aus_json(const json& j) {
    Preiszeile z;
    z.text = text_von(j, "text");
    z.menge = zahl_von(j, "menge");
    z.einheit = text_von(j, "einheit");
    z.preis = zahl_von(j, "preis");
    z.mwst = zahl_von(j, "mwst");
    z.kat = text_von(j, "kat");
    // The key must be checked first, since operator[] on a const json may not be used with a
    // missing key.
    if (j.contains("summe")) z.summe = zahl_aus_json(j["summe"]);
    if (j.contains("menge_text")) z.menge_text = text_von(j, "menge_text");
    if (j.contains("rabatt_auf_ueb"))
        z.rabatt_auf_ueb = j["rabatt_auf_ueb"].is_boolean() && j["rabatt_auf_ueb"].get<bool>();
    // The check for a boolean above keeps get from throwing; another type there counts as false,
    // yet the field is set.
    if (j.contains("rabatt_prozent")) z.rabatt_prozent = zahl_aus_json(j["rabatt_prozent"]);
    return z;
}

Preiszeilen zeilen_aus_json(const json& j) {
    Preiszeilen zs;
    if (!j.is_array()) return zs;
    zs.reserve(j.size());
    for (const auto& e : j) zs.push_back(zeile_aus_json(e));
    return zs;
}

Summen summen_aus_json(const json& j) {
    Summen t;
    t.brutto = zahl_von(j, "brutto");
    if (const auto it = j.find("vat"); it != j.end() && it->is_array()) {
        for (const auto& e : *it)
            t.vat.push_back({zahl_von(e, "rate"), zahl_von(e, "brutto"), zahl_von(e, "steuer"),
                             zahl_von(e, "netto")});
    }
    t.anzahlung = zahl_von(j, "anzahlung");
    t.offen = zahl_von(j, "offen");
    return t;
}

}  // namespace preise
