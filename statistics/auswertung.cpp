/*
 * Turns statistics rows into key figures per house and in total, compares them with purchase
 * prices, and writes the result as JSON. auswerten groups the rows by house and evaluates each
 * group, then attaches the purchase comparison and last the totals, which need the finished
 * houses. The rankings do not copy rows but point into the caller's Zeilen, so that container must
 * stay alive and keep its elements in place while the result is used. The JSON builders read the
 * finished result and emit null where a figure has no value.
 */
#include "statistics/auswertung.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "core/datenbank.hpp"
#include "lib/text/round.hpp"

namespace nk_statistik {

namespace {

double r(double x, int stellen = 2) {
    return text::round_half_even(x, stellen);
}

constexpr std::array<int, 5> DAUERN = {7, 14, 21, 28, 42};

// The divisor is nights times guests, with at least one guest: 84.00 for 7 nights and 4 guests is
// 84 / 28 = 3.00 per guest and day, and 5.6 m³ is 5600 / 28 = 200 litres. A row without nights
// gets zeros instead of a division by zero.
void je_zeile(Zeile& z) {
    z.ausgewertet = true;
    if (z.naechte == 0) {
        z.je_gast_tag = 0;
        z.liter_gast_tag = 0;
        z.kwh_gast_tag = 0;
        return;
    }
    const double gt =
        static_cast<double>(z.naechte) * static_cast<double>(std::max(z.personen, 1L));
    z.je_gast_tag = r(z.kosten / gt);
    z.liter_gast_tag = ganz_gekappt(r(z.m3 * 1000 / gt, 0));
    z.kwh_gast_tag = r(z.kwh / gt, 1);
}

// R must hold at least one row, since the colour comes from the first; auswerten creates a group
// only together with its first row.
HausAuswertung haus_auswerten(const std::string& name, const std::vector<Zeile*>& R,
                              double voraus_std) {
    HausAuswertung h;
    h.name = name;
    h.farbe = R.front()->farbe;
    const std::vector<const Zeile*> alle(R.begin(), R.end());

    std::map<int, std::vector<const Zeile*>> jahre;
    std::array<std::vector<const Zeile*>, 12> monate;
    // Years go by departure, months by arrival: a stay from 28 December 2024 to 4 January 2025
    // counts under 2025 and under index 11, December. Months pool all years. An arrival month
    // outside 1 to 12 would index past the array.
    for (const Zeile* z : alle) {
        jahre[z->abreise.y].push_back(z);
        monate[static_cast<size_t>(z->anreise.m - 1)].push_back(z);
    }
    for (const auto& [jahr, zs] : jahre) h.jahre.push_back({jahr, kennzahlen_von(zs, voraus_std)});
    for (size_t m = 0; m < 12; ++m) {
        MonatEintrag& e = h.monate[m];
        e.monat = MONATE[m];
        e.anzahl = static_cast<int64_t>(monate[m].size());
        if (monate[m].empty()) continue;
        const Kennzahlen k = kennzahlen_von(monate[m], voraus_std);
        e.kwh_nacht = k.kwh_nacht;
        e.m3_nacht = k.m3_nacht;
        e.je_nacht = k.je_nacht;
        e.liter_tag = k.liter_tag;
        e.liter_gast_tag = k.liter_gast_tag;
    }
    h.gesamt = kennzahlen_von(alle, voraus_std);
    // The estimates scale the nightly figures: with je_nacht 12.50 and p90_nacht 18.00, 7 nights
    // give 87.50 and 126.00.
    for (size_t i = 0; i < DAUERN.size(); ++i)
        h.dauer[i] = {DAUERN[i], r(h.gesamt.je_nacht * DAUERN[i]),
                      r(h.gesamt.p90_nacht * DAUERN[i])};

    // Has to come before both sorts, which compare the je_gast_tag written here.
    for (Zeile* z : R) je_zeile(*z);
    std::vector<Zeile*> t = R;
    std::stable_sort(t.begin(), t.end(), [](const Zeile* a, const Zeile* b) {
        return a->je_gast_tag > b->je_gast_tag;
    });
    t.resize(std::min<size_t>(t.size(), 5));
    h.teuerste = std::move(t);
    // Rows without nights carry je_gast_tag 0 and would otherwise lead the cheapest ranking.
    std::vector<Zeile*> s;
    for (Zeile* z : R)
        if (z->naechte != 0) s.push_back(z);
    std::stable_sort(s.begin(), s.end(), [](const Zeile* a, const Zeile* b) {
        return a->je_gast_tag < b->je_gast_tag;
    });
    s.resize(std::min<size_t>(s.size(), 5));
    h.sparsamste = std::move(s);
    return h;
}

// Every house must have its ek set, because it is dereferenced unchecked; auswerten tests that
// first. The set names a missing price once, however many houses lack it.
Einkauf ek_summe(const std::vector<HausAuswertung>& haeuser, const Kennzahlen& alle) {
    Einkauf e;
    std::set<std::string> fehlt;
    for (const auto& h : haeuser) {
        e.strom += h.ek->strom;
        e.wasser += h.ek->wasser;
        e.kosten += h.ek->kosten;
        e.gewinn += h.ek->gewinn;
        e.gewinn_strom += h.ek->gewinn_strom;
        e.gewinn_wasser += h.ek->gewinn_wasser;
        fehlt.insert(h.ek->fehlt.begin(), h.ek->fehlt.end());
    }
    // The addends are rounded already, but their binary sum can drift, as 0.1 + 0.2 does, so it is
    // rounded again.
    for (double* x : {&e.strom, &e.wasser, &e.kosten, &e.gewinn, &e.gewinn_strom, &e.gewinn_wasser})
        *x = r(*x);
    const double n = static_cast<double>(alle.naechte);
    if (n != 0) {
        e.je_nacht = r(e.kosten / n);
        e.gewinn_nacht = r(e.gewinn / n);
    }
    e.fehlt.assign(fehlt.begin(), fehlt.end());
    return e;
}

}  // namespace

// One known price is enough: the other counts as 0 and is named in fehlt. With 100 kWh at 0.30, no
// water price, and 45.00 and 50.00 charged (95.00 in all), the purchase cost is 30.00, gewinn
// 65.00, gewinn_strom 15.00 and gewinn_wasser the full 50.00.
std::optional<Einkauf> einkauf_von(const Kennzahlen& g, const std::optional<Preispaar>& preise) {
    const std::optional<double> sp = preise ? preise->first : std::nullopt;
    const std::optional<double> wp = preise ? preise->second : std::nullopt;
    if (!sp && !wp) return std::nullopt;
    Einkauf e;
    e.strom = r(g.kwh * sp.value_or(0));
    e.wasser = r(g.m3 * wp.value_or(0));
    e.kosten = r(e.strom + e.wasser);
    const double n = static_cast<double>(g.naechte);
    e.je_nacht = n != 0 ? r(e.kosten / n) : 0.0;
    e.gewinn = r(g.kosten - e.kosten);
    e.gewinn_strom = r(g.strom - e.strom);
    e.gewinn_wasser = r(g.wasser - e.wasser);
    e.gewinn_nacht = n != 0 ? r((g.kosten - e.kosten) / n) : 0.0;
    if (!sp) e.fehlt.push_back("Strom");
    if (!wp) e.fehlt.push_back("Wasser");
    return e;
}

Einkaufspreise nk_einkauf() {
    Einkaufspreise t;
    for (const auto& h : kern::q("SELECT * FROM houses"))
        t[h["name"].str()] = {h["strom_einkauf"].opt_double(), h["wasser_einkauf"].opt_double()};
    return t;
}

Auswertung auswerten(Zeilen& zeilen, double voraus_std, const Einkaufspreise& einkauf) {
    Auswertung a;
    a.voraus_std = voraus_std;
    std::vector<std::string> namen;
    std::unordered_map<std::string_view, size_t> index;
    std::vector<std::vector<Zeile*>> je_haus;
    for (Zeile& z : zeilen) {
        // emplace keeps an existing entry, so neu is true only for a house's first row, and namen
        // and je_haus grow in step: rows of A, B, A get the indices 0, 1, 0. The keys are views of
        // z.haus, which must not change meanwhile.
        auto [it, neu] = index.emplace(z.haus, namen.size());
        if (neu) {
            namen.push_back(z.haus);
            je_haus.emplace_back();
        }
        je_haus[it->second].push_back(&z);
    }
    for (size_t i = 0; i < namen.size(); ++i)
        a.haeuser.push_back(haus_auswerten(namen[i], je_haus[i], voraus_std));
    for (auto& h : a.haeuser) {
        const auto p = einkauf.find(h.name);
        h.ek = einkauf_von(h.gesamt,
                           p == einkauf.end() ? std::nullopt : std::optional<Preispaar>(p->second));
    }
    if (!zeilen.empty()) a.alle = kennzahlen_von(zeilen, voraus_std);
    // The test of a.alle is needed, since all_of is true for an empty list. One house without
    // purchase prices leaves the total unset rather than partial.
    if (a.alle && std::all_of(a.haeuser.begin(), a.haeuser.end(),
                              [](const HausAuswertung& h) { return h.ek.has_value(); }))
        a.ek_alle = ek_summe(a.haeuser, *a.alle);
    for (const Zeile& z : zeilen) {
        if (!a.von || z.anreise < *a.von) a.von = z.anreise;
        if (!a.bis || z.abreise > *a.bis) a.bis = z.abreise;
        if (z.quelle == "Excel") ++a.quellen_excel;
        if (z.quelle == "Programm") ++a.quellen_programm;
    }
    return a;
}

namespace {

// An object from pairs appended in key order, without the lookups of an initializer list.
struct Objekt {
    json::object_t o;
    explicit Objekt(size_t n) { o.reserve(n); }
    template <class T>
    Objekt& operator()(const char* k, T&& v) {
        // Appends without looking for the key, so a caller must give each key only once.
        o.emplace_back(k, json(std::forward<T>(v)));
        return *this;
    }
    // Moves the members out, so it can be called only once per Objekt.
    json fertig() { return json(std::move(o)); }
};

template <class T>
json opt(const std::optional<T>& v) {
    return v ? json(*v) : json(nullptr);
}

json zeilen_json(const std::vector<Zeile*>& zs) {
    json::array_t out;
    out.reserve(zs.size());
    for (const Zeile* z : zs) out.push_back(to_json(*z));
    return json(std::move(out));
}

json jahr_json(const JahrEintrag& j) {
    // Reserves room beyond jahr because kennzahlen_in works on the same object.
    json e = Objekt(31)("jahr", j.jahr).fertig();
    kennzahlen_in(e, j.k);
    return e;
}

json monat_json(const MonatEintrag& m) {
    return Objekt(7)("monat", m.monat)("anzahl", m.anzahl)("kwh_nacht", opt(m.kwh_nacht))(
               "m3_nacht", opt(m.m3_nacht))("je_nacht", opt(m.je_nacht))(
               "liter_tag", opt(m.liter_tag))("liter_gast_tag", opt(m.liter_gast_tag))
        .fertig();
}

json haus_json(const HausAuswertung& h) {
    json::array_t jahre, monate, dauer;
    jahre.reserve(h.jahre.size());
    for (const auto& j : h.jahre) jahre.push_back(jahr_json(j));
    monate.reserve(h.monate.size());
    for (const auto& m : h.monate) monate.push_back(monat_json(m));
    dauer.reserve(h.dauer.size());
    for (const auto& d : h.dauer)
        dauer.push_back(
            Objekt(3)("naechte", d.naechte)("mittel", d.mittel)("hoch", d.hoch).fertig());
    return Objekt(9)("name", h.name)("farbe", h.farbe)("gesamt", to_json(h.gesamt))(
               "jahre", std::move(jahre))("monate", std::move(monate))("dauer", std::move(dauer))(
               "teuerste", zeilen_json(h.teuerste))("sparsamste", zeilen_json(h.sparsamste))(
               "ek", h.ek ? to_json(*h.ek) : json(nullptr))
        .fertig();
}

}  // namespace

json to_json(const Einkauf& e) {
    return Objekt(9)("strom", e.strom)("wasser", e.wasser)("kosten", e.kosten)(
               "je_nacht", e.je_nacht)("gewinn", e.gewinn)("gewinn_strom", e.gewinn_strom)(
               "gewinn_wasser", e.gewinn_wasser)("gewinn_nacht", e.gewinn_nacht)("fehlt", e.fehlt)
        .fertig();
}

json to_json(const Auswertung& a) {
    json::array_t haeuser;
    haeuser.reserve(a.haeuser.size());
    for (const auto& h : a.haeuser) haeuser.push_back(haus_json(h));
    return Objekt(7)("haeuser", std::move(haeuser))("alle",
                                                    a.alle ? to_json(*a.alle) : json(nullptr))(
               "ek_alle", a.ek_alle ? to_json(*a.ek_alle) : json(nullptr))(
               "voraus_std", a.voraus_std)("von", a.von ? json(a.von->iso()) : json(nullptr))(
               "bis", a.bis ? json(a.bis->iso()) : json(nullptr))(
               "quellen",
               Objekt(2)("Excel", a.quellen_excel)("Programm", a.quellen_programm).fertig())
        .fertig();
}

}  // namespace nk_statistik
