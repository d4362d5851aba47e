#pragma once
// The utility statistics report: A4 landscape, German, built in memory.
#include <string>
#include <string_view>

#include "statistics/auswertung.hpp"

namespace nk_statistik {

// `st` may be null when `zeilen` is empty; `jahr` is the query text as received.
std::string pdf(const Zeilen& zeilen, const Auswertung* st, std::string_view vermieter,
                std::string_view jahr);

}  // namespace nk_statistik
