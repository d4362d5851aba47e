#pragma once
// The completed bookings as flat export rows: who stayed where and when, the rent by price
// category, payments, meters, the utility balance and what is still open.
#include <string>
#include <string_view>
#include <vector>

#include "lib/xlsx/value.hpp"

namespace buchungen {

// One confirmed, ended stay. Dates are xlsx::DateTime at midnight, amounts double, counts
// int64, texts string; an absent value is std::monostate.
struct Exportzeile {
    xlsx::Value nr, haus, haus_id, gast, land, anreise, abreise, naechte, personen, quelle;
    xlsx::Value uebernachtung, reinigung, zuschlaege, rabatte, steuer, zusatzpers, miete, mwst;
    xlsx::Value rechnung_nr, miete_bezahlt, voraus, voraus_bezahlt;
    xlsx::Value strom_kwh, strom_eur, wasser_m3, wasser_eur, nk, saldo, nk_nr, nk_erledigt;
    xlsx::Value status_text;
    bool operator==(const Exportzeile&) const = default;
};

// Confirmed bookings departed up to today, by arrival. `jahr` of digits limits the arrival
// year, `haus` of digits the house (as a number: "07" is house 7).
std::vector<Exportzeile> export_zeilen(std::string_view jahr = "", std::string_view haus = "");

}  // namespace buchungen
