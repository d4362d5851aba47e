#include "pricing/verbrauch.hpp"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "core/fehler.hpp"
#include "core/nachlesen.hpp"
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

// What one metered stay adds to the sums, or nothing when it does not count.
struct Beitrag {
    int64_t id = 0;
    int64_t haus = 0;
    double kwh = 0, m3 = 0, kosten = 0;
    long personentage = 0;
};

std::optional<Beitrag> beitrag(const sql::Row& b) {
    const auto n = naechte_oder_nichts(b);
    if (!n || *n <= 0) return std::nullopt;
    const Messung m = messen(b);
    if (!m.vorhanden) return std::nullopt;
    return Beitrag{b["id"].as_int(), b["house_id"].as_int(), m.kwh, m.m3,
                   m.kosten,         *n * personen(b)};
}

void addieren(Summe& s, const Beitrag& x) {
    s.kwh += x.kwh;
    s.m3 += x.m3;
    s.kosten += x.kosten;
    s.personentage += x.personentage;
    ++s.anzahl;
}

Summe summieren(const kern::Rows& stays) {
    Summe s;
    for (const auto& b : stays)
        if (const auto x = beitrag(b)) addieren(s, *x);
    return s;
}

// The contribution of every metered stay, by booking id, kept for one state of the file:
// a booking page compares its stay with the whole history of its house, which would
// otherwise be read and priced on every view. After a commit only the stays it touched are
// read again. One small record per metered stay, in the order of their ids, in which the
// sums are taken (a run over them costs less than one query).
using Beitraege = std::vector<Beitrag>;

struct Vorrat {
    std::mutex sperre;
    kern::Lesestand gelesen;
    Beitraege stays;
};

Vorrat& vorrat() {
    static Vorrat v;
    return v;
}

// Only the bookings' own columns go into the figures.
const kern::Bezuege& bezuege() {
    using kern::Bezug;
    static const kern::Bezuege b = {{"bookings", Bezug::buchung},     {"positionen", Bezug::keiner},
                                    {"teilzahlungen", Bezug::keiner}, {"documents", Bezug::keiner},
                                    {"guests", Bezug::keiner},        {"kasse", Bezug::keiner},
                                    {"kasse_dauer", Bezug::keiner},   {"blocks", Bezug::keiner},
                                    {"micazu_ignore", Bezug::keiner}, {"houses", Bezug::keiner},
                                    {"saisonpreise", Bezug::keiner},  {"settings", Bezug::keiner},
                                    {"textvorlagen", Bezug::keiner}};
    return b;
}

std::string gemessen_mit_haus() {
    return std::string("SELECT house_id, ") + SPALTEN + GEMESSEN;
}

bool nach_id(const Beitrag& a, const Beitrag& b) {
    return a.id < b.id;
}

Beitraege einlesen(const kern::Rows& rows) {
    Beitraege out;
    for (const auto& b : rows)
        if (const auto x = beitrag(b)) out.push_back(*x);
    std::sort(out.begin(), out.end(), nach_id);
    return out;
}

// Runs `summe` over the kept contributions brought to the state the caller reads, or gives
// nothing where they cannot serve: inside a transaction of the caller's own, or when a
// commit came in between.
template <class F>
std::optional<Summe> aus_vorrat(F&& summe) {
    if (kern::gebunden()) return std::nullopt;
    const uint64_t stand = kern::datenstand();
    Vorrat& v = vorrat();
    const std::lock_guard lock(v.sperre);
    if (stand > v.gelesen.stand) {
        const kern::Nachzulesen n = kern::nachzulesen(v.gelesen, bezuege());
        // a long list of ids costs more than reading the table once
        if (n.alles || n.buchungen.size() > 500) {
            v.stays = einlesen(kern::q(gemessen_mit_haus()));
        } else if (!n.buchungen.empty()) {
            const Beitraege neu = einlesen(
                kern::q(gemessen_mit_haus() + " AND id IN (SELECT value FROM json_each(?))",
                        {nlohmann::json(n.buchungen).dump()}));
            std::erase_if(v.stays, [&](const Beitrag& x) { return n.buchungen.count(x.id); });
            Beitraege alle;
            alle.reserve(v.stays.size() + neu.size());
            std::merge(v.stays.begin(), v.stays.end(), neu.begin(), neu.end(),
                       std::back_inserter(alle), nach_id);
            v.stays = std::move(alle);
        }
        v.gelesen = n.neu;
    }
    if (stand != v.gelesen.stand) return std::nullopt;
    return summe(v.stays);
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
    const int64_t haus = b["house_id"].as_int(), selbst = id.is_null() ? -1 : id.as_int();
    const auto gekannt = aus_vorrat([&](const Beitraege& stays) {
        Summe s;
        for (const Beitrag& x : stays)
            if (x.haus == haus && x.id != selbst) addieren(s, x);
        return s;
    });
    const Summe s = gekannt
                        ? *gekannt
                        : summieren(kern::q(std::string("SELECT ") + SPALTEN + GEMESSEN +
                                                " AND house_id=? AND id!=?",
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
    const auto gekannt = aus_vorrat([&](const Beitraege& stays) {
        Summe s, alle;
        for (const Beitrag& x : stays) {
            if (x.haus == house_id) addieren(s, x);
            addieren(alle, x);
        }
        return s.anzahl < 3 ? alle : s;
    });
    Summe s;
    if (gekannt) {
        s = *gekannt;
    } else {
        const std::string sql = std::string("SELECT ") + SPALTEN + GEMESSEN;
        s = summieren(kern::q(sql + " AND house_id=?", {house_id}));
        if (s.anzahl < 3) s = summieren(kern::q(sql));
    }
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
