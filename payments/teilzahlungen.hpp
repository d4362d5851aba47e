#pragma once
// Part payments recorded against the two payment items of a booking.
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lib/db/sqlite.hpp"

namespace zahlungen {

struct Teilposten {
    std::vector<sql::Row> liste;        // by `datum`, then `id`
    double summe = 0.0;                 // rounded to the cent after each addition
    std::optional<std::string> letzte;  // `datum` of the last row: the latest payment
};
// Item key -> its part payments; "anzahlung" and "rest" are always present.
using Teilzahlungen = std::map<std::string, Teilposten, std::less<>>;
nlohmann::ordered_json to_json(const Teilzahlungen& t);

Teilzahlungen teilzahlungen_von(long long bid);
// Read on the caller's connection (inside its transaction).
Teilzahlungen teilzahlungen_von(sql::Connection& con, long long bid);

// Booking id -> item key -> (sum to the cent, latest date). Only bookings and items with
// part payments appear.
using AlleTeilzahlungen =
    std::unordered_map<long long,
                       std::map<std::string, std::pair<double, std::string>, std::less<>>>;
AlleTeilzahlungen alle_teilzahlungen();

}  // namespace zahlungen
