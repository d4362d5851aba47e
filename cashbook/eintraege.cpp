// Every figure of a period: stored rows and booking lines merged, totalled and grouped.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "cashbook/kassenbuch.hpp"
#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "language/texte.hpp"
#include "lib/text/round.hpp"

namespace kassenbuch {

namespace {

const std::string STRICH = "–";

const std::string& label(const std::string& s) {
    return s.empty() ? STRICH : s;
}

Eintrag gespeichert(const sql::Row& r) {
    Eintrag e;
    e.id = r["id"].as_int();
    e.datum = r["datum"].str();
    e.typ = r["typ"].str();
    e.kategorie = r["kategorie"].str();
    e.betrag = r["betrag"].as_double();
    if (!r["house_id"].is_null()) e.house_id = r["house_id"].as_int();
    if (!r["haus"].is_null()) e.haus = r["haus"].str();
    e.zahlweg = r["zahlweg"].str();
    e.text = r["text"].str();
    e.beleg = r["beleg"].str();
    if (!r["dauer_id"].is_null()) e.dauer_id = r["dauer_id"].as_int();
    e.erstellt = r["erstellt"].str();
    return e;
}

// Stored rows, then booking lines, in one stable date order.
std::vector<Eintrag> gemischt_lesen(const std::string& von, const std::string& bis,
                                    std::optional<long long> haus) {
    std::string sql =
        "SELECT k.*, h.name AS haus FROM kasse k LEFT JOIN houses h ON h.id=k.house_id"
        " WHERE k.datum BETWEEN ? AND ?";
    sql::Params p = {von, bis};
    if (haus && *haus != 0) {
        sql += " AND k.house_id=?";
        p.emplace_back(*haus);
    }
    sql += " ORDER BY k.datum, k.id";
    std::vector<Eintrag> alle;
    for (const sql::Row& r : kern::q(sql, p)) alle.push_back(gespeichert(r));
    for (Eintrag& z : buchungs_zahlungen(von, bis, haus)) alle.push_back(std::move(z));
    std::stable_sort(alle.begin(), alle.end(), [](const Eintrag& a, const Eintrag& b) {
        return std::tie(a.datum, a.typ) < std::tie(b.datum, b.typ);
    });
    return alle;
}

// Groups by category label ("–" for none), each sum rounded after every addition, largest
// first, ties in order of first appearance.
std::vector<Gruppe> gruppiert(const std::vector<Eintrag>& l) {
    std::vector<Gruppe> g;
    for (const Eintrag& e : l) {
        const std::string& k = label(e.kategorie);
        auto it = std::find_if(g.begin(), g.end(), [&](const Gruppe& x) { return x.first == k; });
        if (it == g.end()) it = g.insert(g.end(), Gruppe{k, 0.0});
        it->second = text::round_half_even(it->second + e.betrag, 2);
    }
    std::stable_sort(g.begin(), g.end(),
                     [](const Gruppe& a, const Gruppe& b) { return a.second > b.second; });
    return g;
}

// The lines of the last periods shown, for one state of the database: the year view, its
// report and the month views read the same periods again and again, and their booking
// lines cost a price calculation each. Bounded by the number of lines kept.
struct Gemerkt {
    std::mutex sperre;
    uint64_t stand = 0;
    std::shared_ptr<const i18n::Overrides> texte;
    std::map<std::tuple<std::string, std::string, long long>,
             std::shared_ptr<const std::vector<Eintrag>>>
        perioden;
    size_t zeilen = 0;
};
constexpr size_t ZEILEN_HOECHSTENS = 20000;

std::vector<Eintrag> gemischt(const std::string& von, const std::string& bis,
                              std::optional<long long> haus) {
    if (kern::gebunden()) return gemischt_lesen(von, bis, haus);
    static Gemerkt g;
    const uint64_t stand = kern::datenstand();  // before anything is read
    const std::shared_ptr<const i18n::Overrides> texte = i18n::overrides();
    const auto schluessel = std::tuple(von, bis, haus && *haus != 0 ? *haus : 0);
    {
        const std::lock_guard lock(g.sperre);
        if (g.stand == stand && g.texte == texte)
            if (const auto it = g.perioden.find(schluessel); it != g.perioden.end())
                return *it->second;
    }
    auto neu = std::make_shared<const std::vector<Eintrag>>(gemischt_lesen(von, bis, haus));
    const std::lock_guard lock(g.sperre);
    if (g.stand != stand || g.texte != texte || g.zeilen + neu->size() > ZEILEN_HOECHSTENS) {
        g.perioden.clear();
        g.zeilen = 0;
        g.stand = stand;
        g.texte = texte;
    }
    if (neu->size() <= ZEILEN_HOECHSTENS && g.perioden.emplace(schluessel, neu).second)
        g.zeilen += neu->size();
    return *neu;
}

Periode auswerten(std::vector<Eintrag> alle) {
    Periode d;
    struct Saldo {
        std::string name;
        double ein = 0.0, aus = 0.0;
    };
    std::vector<Saldo> salden;
    double se = 0.0, sa = 0.0;
    for (const Eintrag& e : alle) {
        const bool ein = e.typ == "einnahme";
        const std::string& l = label(e.zahlweg);
        auto it =
            std::find_if(salden.begin(), salden.end(), [&](const Saldo& s) { return s.name == l; });
        if (it == salden.end()) it = salden.insert(salden.end(), Saldo{l});
        (ein ? it->ein : it->aus) += e.betrag;
        (ein ? se : sa) += e.betrag;
    }
    for (Eintrag& e : alle) (e.typ == "einnahme" ? d.ein : d.aus).push_back(std::move(e));
    d.summe_ein = text::round_half_even(se, 2);
    d.summe_aus = text::round_half_even(sa, 2);
    d.ergebnis = text::round_half_even(d.summe_ein - d.summe_aus, 2);
    d.kat_ein = gruppiert(d.ein);
    d.kat_aus = gruppiert(d.aus);
    for (const Saldo& s : salden)
        d.zahlweg.push_back(
            {s.name, text::round_half_even(s.ein, 2), text::round_half_even(s.aus, 2)});
    std::stable_sort(
        d.zahlweg.begin(), d.zahlweg.end(),
        [](const Zahlwegsaldo& a, const Zahlwegsaldo& b) { return a.ein + a.aus > b.ein + b.aus; });
    return d;
}

}  // namespace

Periode eintraege(const std::string& von, const std::string& bis, std::optional<long long> haus) {
    return auswerten(gemischt(von, bis, haus));
}

Jahr jahr_eintraege(int jahr, std::optional<long long> haus) {
    char j[16];
    std::snprintf(j, sizeof j, "%04d", jahr);
    std::vector<Eintrag> alle =
        gemischt(std::string(j) + "-01-01", std::string(j) + "-12-31", haus);
    Jahr out;
    // the lines come in date order, so each month is one run of them
    for (int m = 1; m <= 12; ++m) {
        char mo[16];
        std::snprintf(mo, sizeof mo, "%s-%02d", j, m);
        const auto [von, bis] = monat_grenzen(mo);
        const auto anfang = std::partition_point(alle.begin(), alle.end(),
                                                 [&](const Eintrag& e) { return e.datum < von; });
        const auto ende = std::partition_point(anfang, alle.end(),
                                               [&](const Eintrag& e) { return e.datum <= bis; });
        out.monate.push_back(auswerten(std::vector<Eintrag>(anfang, ende)));
    }
    out.ganz = auswerten(std::move(alle));
    return out;
}

}  // namespace kassenbuch
