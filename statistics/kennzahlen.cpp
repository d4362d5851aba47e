/*
 * Reduces a set of rows to one `Kennzahlen` record and writes such a record as JSON. One pass
 * gathers person-nights, guests, balances and the cost per night of each stay; the field totals
 * are summed separately and rounded, and the averages are taken from those rounded totals. An
 * average whose divisor is 0 keeps the record's default of 0. Averages shown as whole numbers pass
 * through `ganz_gekappt`, so extreme quotients stay within range.
 */
#include "statistics/kennzahlen.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "lib/text/round.hpp"

namespace nk_statistik {

const std::array<const char*, 12> MONATE = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                            "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};

namespace {

double r(double x, int stellen) {
    return text::round_half_even(x, stellen);
}

// Rounds first, ties to the even neighbour, so the cut that follows has nothing left to remove:
// 2.5 gives 2 and 3.5 gives 4.
int64_t ganz(double x) {
    return ganz_gekappt(text::round_half_even(x, 0));
}

// Sum of one field over the rows, rounded to 3 decimals.
double summe(const std::vector<const Zeile*>& zs, double Zeile::*k) {
    double s = 0;
    for (const Zeile* z : zs) s += z->*k;
    // Removes the residue of binary addition: 0.1 + 0.2 comes out as 0.3.
    return r(s, 3);
}

// Chosen for whole-number fields: they add up exactly, so no rounding is needed.
double summe(const std::vector<const Zeile*>& zs, long Zeile::*k) {
    long long s = 0;
    for (const Zeile* z : zs) s += z->*k;
    return static_cast<double>(s);
}

}  // namespace

int64_t ganz_gekappt(double x) {
    // 2^63 is the first double outside the range; NaN counts as 0.
    constexpr double grenze = 9223372036854775808.0;
    // Casting NaN or an out-of-range double to an integer is undefined, so these cases must be
    // settled before the cast. NaN fails both comparisons below and needs its own test.
    if (std::isnan(x)) return 0;
    if (x >= grenze) return std::numeric_limits<int64_t>::max();
    if (x <= -grenze) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(std::trunc(x));
}

size_t p90_position(size_t m) {
    // Ten entries give 9 × 0.9 = 8.1 and so index 8, the ninth value; a single entry gives 0. For
    // m = 0 the unsigned `m - 1` would wrap around.
    const double pos = r(static_cast<double>(m - 1) * 0.9, 0);
    return std::min(m - 1, static_cast<size_t>(pos));
}

Kennzahlen kennzahlen_von(const Zeilen& zs, double voraus_std) {
    std::vector<const Zeile*> z;
    z.reserve(zs.size());
    // The pointers refer into `zs` and are used only during this call.
    for (const Zeile& x : zs) z.push_back(&x);
    return kennzahlen_von(z, voraus_std);
}

Kennzahlen kennzahlen_von(const std::vector<const Zeile*>& zs, double voraus_std) {
    const double A = static_cast<double>(zs.size());
    const double N = summe(zs, &Zeile::naechte);
    double P = 0, G = 0, rueck = 0, nach = 0;
    int64_t nach_anzahl = 0;
    std::vector<double> je_nacht;
    je_nacht.reserve(zs.size());
    for (const Zeile* z : zs) {
        // A stay counts at least one guest, so `G` is above 0 as soon as there is a row, which the
        // divisions by `G` below rely on.
        const double pers = static_cast<double>(std::max(z->personen, 1L));
        P += static_cast<double>(z->naechte) * pers;
        G += pers;
        // Refunds and additional payments are totalled apart and do not offset each other; a
        // balance of 0 counts as neither.
        if (z->saldo > 0) rueck += z->saldo;
        if (z->saldo < 0) {
            nach += z->saldo;
            ++nach_anzahl;
        }
        // Stays without nights have no cost per night and are left out of the percentile, though
        // their costs still enter the totals.
        if (z->naechte != 0) je_nacht.push_back(z->kosten / static_cast<double>(z->naechte));
    }
    // `p90_position` yields an index into ascending values, so the sort has to come first.
    std::sort(je_nacht.begin(), je_nacht.end());
    const double p90 = je_nacht.empty() ? 0.0 : je_nacht[p90_position(je_nacht.size())];

    const double K = summe(zs, &Zeile::kosten), E = summe(zs, &Zeile::kwh);
    const double L = summe(zs, &Zeile::m3), S = summe(zs, &Zeile::strom);
    const double W = summe(zs, &Zeile::wasser), V = summe(zs, &Zeile::voraus);

    Kennzahlen k;
    k.anzahl = static_cast<int64_t>(zs.size());
    k.naechte = ganz_gekappt(N);
    k.kwh = E;
    k.m3 = L;
    k.strom = S;
    k.wasser = W;
    k.kosten = K;
    k.voraus = V;
    k.rueck = r(rueck, 2);
    k.nachzahl = r(-nach, 2) + 0.0;  // no "-0"
    k.nach_anzahl = nach_anzahl;
    if (N != 0) {
        k.je_nacht = r(K / N, 2);
        k.kwh_nacht = r(E / N, 2);
        k.m3_nacht = r(L / N, 3);
        // Cubic metres to litres: 1.5 m³ over 4 nights gives 375.
        k.liter_tag = ganz(L * 1000 / N);
        k.wasser_tag = r(W / N, 2);
        // Cut, not rounded, so only fully covered nights count: an advance of 200 at 30 a night
        // covers 6. With no costs the quotient has no meaning and the field stays 0.
        if (K != 0) k.reicht_naechte = ganz_gekappt(voraus_std / (K / N));
    }
    // `P` weights each stay's nights by its guests: two guests for three nights count as 6.
    if (P != 0) {
        k.je_person_nacht = r(K / P, 2);
        k.liter_gast_tag = ganz(L * 1000 / P);
        k.kwh_gast_tag = r(E / P, 2);
        k.strom_gast_tag = r(S / P, 2);
        k.wasser_gast_tag = r(W / P, 2);
    }
    k.p90_nacht = r(p90, 2);
    k.gaeste = ganz_gekappt(G);
    if (A != 0) {
        k.je_aufenthalt = r(K / A, 2);
        k.gaeste_schnitt = r(G / A, 1);
        k.tage_schnitt = r(N / A, 1);
        k.je_gast_aufenthalt = r(K / G, 2);
        k.kwh_gast_aufenthalt = ganz(E / G);
        k.liter_gast_aufenthalt = ganz(L * 1000 / G);
    }
    return k;
}

void kennzahlen_in(json& ziel, const Kennzahlen& k) {
    // appended in key order without lookups: the page builds dozens of these per house
    auto& o = ziel.get_ref<json::object_t&>();
    // Room for the thirty pairs below on top of those already in the object.
    o.reserve(o.size() + 30);
    o.emplace_back("anzahl", k.anzahl);
    o.emplace_back("naechte", k.naechte);
    o.emplace_back("kwh", k.kwh);
    o.emplace_back("m3", k.m3);
    o.emplace_back("strom", k.strom);
    o.emplace_back("wasser", k.wasser);
    o.emplace_back("kosten", k.kosten);
    o.emplace_back("voraus", k.voraus);
    o.emplace_back("rueck", k.rueck);
    o.emplace_back("nachzahl", k.nachzahl);
    o.emplace_back("nach_anzahl", k.nach_anzahl);
    o.emplace_back("je_nacht", k.je_nacht);
    o.emplace_back("kwh_nacht", k.kwh_nacht);
    o.emplace_back("m3_nacht", k.m3_nacht);
    o.emplace_back("je_person_nacht", k.je_person_nacht);
    o.emplace_back("je_aufenthalt", k.je_aufenthalt);
    o.emplace_back("p90_nacht", k.p90_nacht);
    o.emplace_back("reicht_naechte", k.reicht_naechte);
    o.emplace_back("liter_tag", k.liter_tag);
    o.emplace_back("liter_gast_tag", k.liter_gast_tag);
    o.emplace_back("kwh_gast_tag", k.kwh_gast_tag);
    o.emplace_back("wasser_tag", k.wasser_tag);
    o.emplace_back("gaeste", k.gaeste);
    o.emplace_back("gaeste_schnitt", k.gaeste_schnitt);
    o.emplace_back("tage_schnitt", k.tage_schnitt);
    o.emplace_back("strom_gast_tag", k.strom_gast_tag);
    o.emplace_back("wasser_gast_tag", k.wasser_gast_tag);
    o.emplace_back("je_gast_aufenthalt", k.je_gast_aufenthalt);
    o.emplace_back("kwh_gast_aufenthalt", k.kwh_gast_aufenthalt);
    o.emplace_back("liter_gast_aufenthalt", k.liter_gast_aufenthalt);
}

json to_json(const Kennzahlen& k) {
    // Must be an object from the start: a default `json` is null, and `get_ref` in `kennzahlen_in`
    // would throw.
    json o = json::object();
    kennzahlen_in(o, k);
    return o;
}

}  // namespace nk_statistik
