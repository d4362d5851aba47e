// Every figure of a period: stored rows and booking lines merged, totalled and grouped.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

#include "cashbook/kassenbuch.hpp"
#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "core/nachlesen.hpp"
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

std::vector<Eintrag> gespeichert_lesen(const std::string& von, const std::string& bis,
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
    std::vector<Eintrag> out;
    for (const sql::Row& r : kern::q(sql, p)) out.push_back(gespeichert(r));
    return out;
}

// The lines of one period: stored rows and each booking's lines as read, and both merged.
struct Zeilen {
    std::vector<Eintrag> gespeichert;
    std::map<long long, std::vector<Eintrag>> je_buchung;
    std::shared_ptr<const std::vector<Eintrag>> alle;
};

bool frueher(const Eintrag& a, const Eintrag& b) {
    return std::tie(a.datum, a.typ) < std::tie(b.datum, b.typ);
}

// The place of a line among the merged ones: by date and type, stored rows before booking
// lines, these by booking.
auto rang(const Eintrag& e) {
    return std::tuple<const std::string&, const std::string&, bool, long long>(
        e.datum, e.typ, e.bid.has_value(), e.bid.value_or(0));
}

// Stored rows, then booking lines by booking, in one stable date order.
void mischen(Zeilen& z) {
    std::vector<const Eintrag*> folge;
    for (const Eintrag& e : z.gespeichert) folge.push_back(&e);
    for (const auto& [bid, zeilen] : z.je_buchung)
        for (const Eintrag& e : zeilen) folge.push_back(&e);
    // pointers move cheaply, the lines once
    std::stable_sort(folge.begin(), folge.end(),
                     [](const Eintrag* a, const Eintrag* b) { return frueher(*a, *b); });
    auto alle = std::make_shared<std::vector<Eintrag>>();
    alle->reserve(folge.size());
    for (const Eintrag* e : folge) alle->push_back(*e);
    z.alle = std::move(alle);
}

void nach_buchung(std::map<long long, std::vector<Eintrag>>& je, std::vector<Eintrag> zeilen) {
    for (Eintrag& e : zeilen) je[*e.bid].push_back(std::move(e));
}

Zeilen zeilen_lesen(const std::string& von, const std::string& bis, std::optional<long long> haus) {
    Zeilen z;
    z.gespeichert = gespeichert_lesen(von, bis, haus);
    nach_buchung(z.je_buchung, buchungs_zahlungen(von, bis, haus));
    mischen(z);
    return z;
}

// Puts the lines of the bookings `ids`, read again, in place of those kept; gives the new
// lines.
std::vector<Eintrag> ersetzen(Zeilen& z, const std::set<int64_t>& ids, const std::string& von,
                              const std::string& bis, std::optional<long long> haus) {
    std::vector<Eintrag> neu =
        buchungs_zahlungen_fuer(std::vector<long long>(ids.begin(), ids.end()), von, bis, haus);
    for (const int64_t id : ids) z.je_buchung.erase(id);
    nach_buchung(z.je_buchung, neu);
    return neu;
}

// The lines of the bookings `ids` read again. The merged lines are sorted by rang, which
// tells every line apart from one of another booking, so the new lines merge into those
// kept in the place a full sort would give them.
void nachlesen(Zeilen& z, const std::set<int64_t>& ids, const std::string& von,
               const std::string& bis, std::optional<long long> haus) {
    std::vector<Eintrag> neu = ersetzen(z, ids, von, bis, haus);
    std::stable_sort(neu.begin(), neu.end(), frueher);
    auto alle = std::make_shared<std::vector<Eintrag>>();
    alle->reserve(z.alle->size() + neu.size());
    auto n = neu.begin();
    for (const Eintrag& e : *z.alle) {
        if (e.bid && ids.count(*e.bid)) continue;
        for (; n != neu.end() && rang(*n) < rang(e); ++n) alle->push_back(std::move(*n));
        alle->push_back(e);
    }
    for (; n != neu.end(); ++n) alle->push_back(std::move(*n));
    z.alle = std::move(alle);
}

// Groups by category label ("–" for none), each sum rounded after every addition, largest
// first (ordnen), ties in order of first appearance.
void gruppieren(std::vector<Gruppe>& g, const Eintrag& e) {
    const std::string& k = label(e.kategorie);
    auto it = std::find_if(g.begin(), g.end(), [&](const Gruppe& x) { return x.first == k; });
    if (it == g.end()) it = g.insert(g.end(), Gruppe{k, 0.0});
    it->second = text::round_half_even(it->second + e.betrag, 2);
}
void ordnen(std::vector<Gruppe>& g) {
    std::stable_sort(g.begin(), g.end(),
                     [](const Gruppe& a, const Gruppe& b) { return a.second > b.second; });
}

// The lines of the last periods shown, for the state of the database they were read at: the
// year view, its report and the month views read the same periods again and again, and
// their booking lines cost a price calculation each. After a commit only the lines of the
// bookings it touched are read again, and the stored rows when one of them changed.
// Bounded by the number of lines kept.
struct Gemerkt {
    std::mutex sperre;
    kern::Lesestand gelesen;
    std::shared_ptr<const i18n::Overrides> texte;  // they decide prices
    std::map<std::tuple<std::string, std::string, long long>, Zeilen> perioden;
    size_t zeilen = 0;
};
constexpr size_t ZEILEN_HOECHSTENS = 20000;

// What the lines read: stored rows (read again whenever one changed), bookings with their
// guest's name, part payments and positions (prices), and what every price reads (houses,
// seasons, settings). Documents and imported calendar blocks play no part.
const kern::Bezuege& bezuege() {
    using kern::Bezug;
    static const kern::Bezuege b = {{"bookings", Bezug::buchung},    {"guests", Bezug::gast},
                                    {"positionen", Bezug::kind},     {"teilzahlungen", Bezug::kind},
                                    {"kasse", Bezug::keiner},        {"kasse_dauer", Bezug::keiner},
                                    {"documents", Bezug::keiner},    {"blocks", Bezug::keiner},
                                    {"micazu_ignore", Bezug::keiner}};
    return b;
}

void vergessen(Gemerkt& g) {
    g.perioden.clear();
    g.zeilen = 0;
}

// Brings the kept periods to the state now. Under g.sperre.
void nachfuehren(Gemerkt& g) {
    const kern::Nachzulesen n = kern::nachzulesen(g.gelesen, bezuege());
    if (n.alles) {
        vergessen(g);
        g.gelesen = n.neu;
        return;
    }
    const bool kasse = n.tabellen.count("kasse") > 0;
    try {
        g.zeilen = 0;
        for (auto& [schluessel, z] : g.perioden) {
            const auto& [von, bis, haus] = schluessel;
            if (kasse) {
                z.gespeichert = gespeichert_lesen(von, bis, haus);
                ersetzen(z, n.buchungen, von, bis, haus);
                mischen(z);
            } else if (!n.buchungen.empty()) {
                nachlesen(z, n.buchungen, von, bis, haus);
            }
            g.zeilen += z.alle->size();
        }
    } catch (...) {
        vergessen(g);  // none half read again
        throw;
    }
    g.gelesen = n.neu;
}

using Gemischt = std::shared_ptr<const std::vector<Eintrag>>;

Gemischt gemischt(const std::string& von, const std::string& bis, std::optional<long long> haus) {
    if (kern::gebunden()) return zeilen_lesen(von, bis, haus).alle;
    static Gemerkt g;
    const uint64_t stand = kern::datenstand();  // before anything is read
    const std::shared_ptr<const i18n::Overrides> texte = i18n::overrides();
    const auto schluessel = std::tuple(von, bis, haus && *haus != 0 ? *haus : 0);
    // One reader at a time: a view waiting here takes the lines instead of reading too.
    const std::lock_guard lock(g.sperre);
    if (g.texte != texte) {
        vergessen(g);
        g.texte = texte;
    }
    if (stand < g.gelesen.stand) return zeilen_lesen(von, bis, haus).alle;  // an older state
    if (stand > g.gelesen.stand) nachfuehren(g);
    if (const auto it = g.perioden.find(schluessel); it != g.perioden.end()) return it->second.alle;
    Zeilen neu = zeilen_lesen(von, bis, haus);
    Gemischt alle = neu.alle;
    if (g.zeilen + alle->size() > ZEILEN_HOECHSTENS) vergessen(g);
    if (alle->size() <= ZEILEN_HOECHSTENS) {
        g.perioden.emplace(schluessel, std::move(neu));
        g.zeilen += alle->size();
    }
    return alle;
}

// The figures of the lines [anfang, ende), and the lines themselves only `mit_zeilen`.
Periode auswerten(std::vector<Eintrag>::const_iterator anfang,
                  std::vector<Eintrag>::const_iterator ende, bool mit_zeilen) {
    Periode d;
    struct Saldo {
        std::string name;
        double ein = 0.0, aus = 0.0;
    };
    std::vector<Saldo> salden;
    double se = 0.0, sa = 0.0;
    for (auto e = anfang; e != ende; ++e) {
        const bool ein = e->typ == "einnahme";
        const std::string& l = label(e->zahlweg);
        auto it =
            std::find_if(salden.begin(), salden.end(), [&](const Saldo& s) { return s.name == l; });
        if (it == salden.end()) it = salden.insert(salden.end(), Saldo{l});
        (ein ? it->ein : it->aus) += e->betrag;
        (ein ? se : sa) += e->betrag;
        gruppieren(ein ? d.kat_ein : d.kat_aus, *e);
        if (mit_zeilen) (ein ? d.ein : d.aus).push_back(*e);
    }
    d.summe_ein = text::round_half_even(se, 2);
    d.summe_aus = text::round_half_even(sa, 2);
    d.ergebnis = text::round_half_even(d.summe_ein - d.summe_aus, 2);
    ordnen(d.kat_ein);
    ordnen(d.kat_aus);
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
    const Gemischt alle = gemischt(von, bis, haus);
    return auswerten(alle->begin(), alle->end(), true);
}

Jahr jahr_eintraege(int jahr, std::optional<long long> haus, bool mit_zeilen) {
    char j[16];
    std::snprintf(j, sizeof j, "%04d", jahr);
    const Gemischt alle = gemischt(std::string(j) + "-01-01", std::string(j) + "-12-31", haus);
    Jahr out;
    // the lines come in date order, so each month is one run of them
    for (int m = 1; m <= 12; ++m) {
        char mo[32];
        std::snprintf(mo, sizeof mo, "%s-%02d", j, m);
        const auto [von, bis] = monat_grenzen(mo);
        const auto anfang = std::partition_point(alle->begin(), alle->end(),
                                                 [&](const Eintrag& e) { return e.datum < von; });
        const auto ende = std::partition_point(anfang, alle->end(),
                                               [&](const Eintrag& e) { return e.datum <= bis; });
        out.monate.push_back(auswerten(anfang, ende, mit_zeilen));
    }
    out.ganz = auswerten(alle->begin(), alle->end(), mit_zeilen);
    return out;
}

}  // namespace kassenbuch
