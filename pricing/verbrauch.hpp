#pragma once
// Utility consumption of one stay per day and per person-day, compared with the other
// metered stays of its house, and the house's average utility cost per person-night.
#include <optional>
#include <utility>

#include "lib/db/sqlite.hpp"
#include "pricing/preiszeile.hpp"

namespace preise {

struct VerbrauchJe {
    double kwh = 0;  // 2 decimals
    double m3 = 0;   // 3 decimals
    double eur = 0;  // 2 decimals
};

struct VerbrauchSchnitt {
    double kwh = 0;
    double m3 = 0;
    double eur = 0;
    long anzahl = 0;
};

struct Verbrauch {
    long tage = 1;
    long gaeste = 1;
    VerbrauchJe tag;
    VerbrauchJe person;
    std::optional<VerbrauchSchnitt> schnitt;
    std::optional<long> abweichung;
    std::optional<long> abw_strom;
    std::optional<long> abw_wasser;
};

// Nothing when neither meter of the stay has both readings. The comparison takes the other
// metered stays of the house (at least 3 of them, else no comparison).
std::optional<Verbrauch> nk_verbrauch(const sql::Row& b);

// (average utility cost per person-night to the cent, number of stays behind it); all
// houses stand in when fewer than 3 stays of the house count.
std::pair<double, long> nk_durchschnitt(long long house_id);

json to_json(const Verbrauch& v);

}  // namespace preise
