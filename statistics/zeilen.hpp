#pragma once
// Statistics rows: one flat record per metered stay (consumption, costs, advance, balance),
// the list that every figure of the utility statistics is made from.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/text/date.hpp"

namespace nk_statistik {

using json = nlohmann::ordered_json;

struct Zeile {
    int64_t id = 0;
    std::string haus;
    int64_t hid = 0;
    std::string farbe;  // always "#rrggbb"
    std::string gast;
    text::Date anreise, abreise;
    long naechte = 0;
    long personen = 0;
    double kwh = 0, m3 = 0;        // full meter difference, may be negative
    double strom = 0, wasser = 0;  // billed costs
    double kosten = 0, voraus = 0, saldo = 0;
    bool erledigt = false;
    std::string quelle;  // "Excel" or "Programm"

    // Written by the evaluation.
    bool ausgewertet = false;
    double je_gast_tag = 0;
    long liter_gast_tag = 0;
    double kwh_gast_tag = 0;
};
using Zeilen = std::vector<Zeile>;

// Every non-cancelled stay with an end reading of either meter, by departure. A non-zero
// `von_jahr` leaves out departures of earlier years; `nur_jahr` reads the departures of that
// year alone. Throws on an unreadable date.
Zeilen nk_statistik_daten(std::optional<long> von_jahr = std::nullopt,
                          std::optional<long> nur_jahr = std::nullopt);

// The distinct departure years of those stays, newest first, found year by year along the
// departures rather than from every row. Throws on a departure without a year.
std::vector<int> nk_statistik_jahre();

json to_json(const Zeile& z);

}  // namespace nk_statistik
