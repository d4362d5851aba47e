#pragma once
// Key figures of any set of statistics rows: totals, refunds and additional payments,
// averages per night, person-night, stay and guest, the 90th percentile of the cost per
// night and the nights the standard advance covers.
#include <array>
#include <cstdint>
#include <string>

#include "statistics/zeilen.hpp"

namespace nk_statistik {

// Short German month names, January first.
extern const std::array<const char*, 12> MONATE;

struct Kennzahlen {
    int64_t anzahl = 0;
    int64_t naechte = 0;
    double kwh = 0, m3 = 0, strom = 0, wasser = 0, kosten = 0, voraus = 0;
    double rueck = 0, nachzahl = 0;
    int64_t nach_anzahl = 0;
    double je_nacht = 0, kwh_nacht = 0, m3_nacht = 0, je_person_nacht = 0, je_aufenthalt = 0;
    double p90_nacht = 0;
    int64_t reicht_naechte = 0;
    int64_t liter_tag = 0, liter_gast_tag = 0;
    double kwh_gast_tag = 0, wasser_tag = 0;
    int64_t gaeste = 0;
    double gaeste_schnitt = 0, tage_schnitt = 0, strom_gast_tag = 0, wasser_gast_tag = 0;
    double je_gast_aufenthalt = 0;
    int64_t kwh_gast_aufenthalt = 0, liter_gast_aufenthalt = 0;
};

Kennzahlen kennzahlen_von(const std::vector<const Zeile*>& zs, double voraus_std);
Kennzahlen kennzahlen_von(const Zeilen& zs, double voraus_std);

// Position of the 90th percentile in a sorted list of m entries (m > 0).
size_t p90_position(size_t m);
// A quotient cut toward zero, held inside the whole-number range.
int64_t ganz_gekappt(double x);

json to_json(const Kennzahlen& k);
// The same pairs appended to the object `o`.
void kennzahlen_in(json& o, const Kennzahlen& k);

}  // namespace nk_statistik
