#pragma once
// What else occupies a house during a period: the stays that are not cancelled, then the
// blocked periods of the portal feed, each as a German text ready to show.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/db/sqlite.hpp"

namespace buchungen {

// The text of one conflicting stay (a row with `gast`) and of one blocked period.
std::string konflikt_text_buchung(const sql::Row& b);
std::string konflikt_text_sperrzeit(const sql::Row& s);

// Dates are ISO texts; the departure day is free. `ignore_booking` (not 0) is left out.
std::vector<std::string> find_conflicts(long long house_id, std::string_view anreise,
                                        std::string_view abreise,
                                        std::optional<long long> ignore_booking = std::nullopt);
// The same on the caller's connection, so a check and the write after it see one state.
std::vector<std::string> find_conflicts(sql::Connection& con, long long house_id,
                                        std::string_view anreise, std::string_view abreise,
                                        std::optional<long long> ignore_booking = std::nullopt);

}  // namespace buchungen
