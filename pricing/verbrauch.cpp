#include "pricing/verbrauch.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/datenbank.hpp"
#include "core/fehler.hpp"
#include "language/parse.hpp"
#include "lib/text/integer.hpp"
#include "lib/text/round.hpp"
#include "pricing/nebenkosten.hpp"

namespace preise {

namespace {

// Only what the figures need: the whole row of thousands of stays is not read.
constexpr const char* SPALTEN =
    "id, anreise, abreise, erwachsene, kinder, strom_start, strom_ende, strom_preis, "
    "strom_frei, wasser_start, wasser_ende, wasser_preis, wasser_frei";
constexpr const char* GEMESSEN =
    " FROM bookings WHERE status!='storniert' AND strom_ende IS NOT NULL"
    " AND wasser_ende IS NOT NULL";

double r(double x, int stellen) {
    return text::round_half_even(x, stellen);
}

long personen(const sql::Row& b) {
    const long n = static_cast<long>(b["erwachsene"].as_int() + b["kinder"].as_int());
    return n < 1 ? 1 : n;
}

// Consumption and cost of a stay; an incomplete meter adds nothing.
struct Messung {
    bool vorhanden = false;
    double kwh = 0, m3 = 0, kosten = 0;
};

Messung messen(const sql::Row& b) {
    const Nebenkosten nk = utility_calc(b);
    Messung m;
    if (nk.strom) {
        m.vorhanden = true;
        m.kwh = nk.strom->verbrauch;
        m.kosten += nk.strom->kosten;
    }
    if (nk.wasser) {
        m.vorhanden = true;
        m.m3 = nk.wasser->verbrauch;
        m.kosten += nk.wasser->kosten;
    }
    return m;
}

// Nights of a stay of the comparison sets; a stay with unreadable dates does not count
// rather than failing the figures of every other stay.
std::optional<long> naechte_oder_nichts(const sql::Row& b) {
    try {
        return i18n::nights(b);
    } catch (const Fehler&) {
        return std::nullopt;
    }
}

struct Summe {
    double kwh = 0, m3 = 0, kosten = 0;
    long personentage = 0;
    long anzahl = 0;
};

Summe summieren(const kern::Rows& stays) {
    Summe s;
    for (const auto& b : stays) {
        const auto n = naechte_oder_nichts(b);
        if (!n || *n <= 0) continue;
        const Messung m = messen(b);
        if (!m.vorhanden) continue;
        s.kwh += m.kwh;
        s.m3 += m.m3;
        s.kosten += m.kosten;
        s.personentage += *n * personen(b);
        ++s.anzahl;
    }
    return s;
}

std::optional<long> abweichung(double wert, double schnitt) {
    if (schnitt == 0) return std::nullopt;
    const auto n = text::truncate_to_int(r((wert / schnitt - 1) * 100, 0));
    if (!n) return std::nullopt;
    return static_cast<long>(*n);
}

}  // namespace

std::optional<Verbrauch> nk_verbrauch(const sql::Row& b) {
    const Messung m = messen(b);
    if (!m.vorhanden) return std::nullopt;
    Verbrauch v;
    const long n = i18n::nights(b);
    v.tage = n == 0 ? 1 : n;
    v.gaeste = personen(b);
    const double t = static_cast<double>(v.tage), g = static_cast<double>(v.gaeste);
    v.tag = {r(m.kwh / t, 2), r(m.m3 / t, 3), r(m.kosten / t, 2)};
    v.person = {r(m.kwh / t / g, 2), r(m.m3 / t / g, 3), r(m.kosten / t / g, 2)};

    const sql::Value& id = b["id"];
    const Summe s =
        summieren(kern::q(std::string("SELECT ") + SPALTEN + GEMESSEN + " AND house_id=? AND id!=?",
                          {b["house_id"], id.is_null() ? sql::Value(-1) : id}));
    if (s.anzahl >= 3 && s.personentage != 0) {
        const double pt = static_cast<double>(s.personentage);
        v.schnitt =
            VerbrauchSchnitt{r(s.kwh / pt, 2), r(s.m3 / pt, 3), r(s.kosten / pt, 2), s.anzahl};
        v.abweichung = abweichung(v.person.eur, v.schnitt->eur);
        v.abw_strom = abweichung(v.person.kwh, v.schnitt->kwh);
        v.abw_wasser = abweichung(v.person.m3, v.schnitt->m3);
    }
    return v;
}

std::pair<double, long> nk_durchschnitt(long long house_id) {
    const std::string sql = std::string("SELECT ") + SPALTEN + GEMESSEN;
    Summe s = summieren(kern::q(sql + " AND house_id=?", {house_id}));
    if (s.anzahl < 3) s = summieren(kern::q(sql));
    const double je = s.personentage == 0 ? 0.0 : s.kosten / static_cast<double>(s.personentage);
    return {r(je, 2), s.anzahl};
}

json to_json(const Verbrauch& v) {
    const auto je = [](const VerbrauchJe& x) {
        json j;
        j["kwh"] = x.kwh;
        j["m3"] = x.m3;
        j["eur"] = x.eur;
        return j;
    };
    const auto oder_nichts = [](const std::optional<long>& x) {
        return x ? json(*x) : json(nullptr);
    };
    json j;
    j["tage"] = v.tage;
    j["gaeste"] = v.gaeste;
    j["tag"] = je(v.tag);
    j["person"] = je(v.person);
    if (v.schnitt) {
        json s = je({v.schnitt->kwh, v.schnitt->m3, v.schnitt->eur});
        s["anzahl"] = v.schnitt->anzahl;
        j["schnitt"] = std::move(s);
    } else {
        j["schnitt"] = nullptr;
    }
    j["abweichung"] = oder_nichts(v.abweichung);
    j["abw_strom"] = oder_nichts(v.abw_strom);
    j["abw_wasser"] = oder_nichts(v.abw_wasser);
    return j;
}

}  // namespace preise
