#pragma once
// Looking at export rows in tests: their booking numbers, one booking's row, a date cell.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "bookings/export_zeilen.hpp"

namespace exporttest {

inline std::vector<int64_t> nummern(const std::vector<buchungen::Exportzeile>& z) {
    std::vector<int64_t> out;
    for (const auto& r : z) out.push_back(std::get<int64_t>(r.nr));
    return out;
}

inline const buchungen::Exportzeile& von(const std::vector<buchungen::Exportzeile>& z, int64_t id) {
    for (const auto& r : z)
        if (std::get<int64_t>(r.nr) == id) return r;
    throw std::runtime_error("Buchung " + std::to_string(id) + " fehlt im Export");
}

inline xlsx::Value tag(int y, int m, int d) {
    return xlsx::DateTime{{y, m, d}, {}};
}

}  // namespace exporttest
