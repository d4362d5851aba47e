/*
 * Picks a house's display colour and derives a text colour and a light tint from it. hausfarbe
 * returns either a checked "#rrggbb" or a palette entry, the form farbe_info relies on.
 */
#include "core/hausfarben.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>

namespace kern {

namespace {

constexpr std::array<const char*, 5> HAUS_FARBEN = {"#2563a8", "#b45309", "#7c3aed", "#0f766e",
                                                    "#be185d"};

bool ist_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexwert(std::string_view s) {
    return std::stoi(std::string(s), nullptr, 16);
}

}  // namespace

std::string hausfarbe(int64_t id, std::string_view farbe) {
    bool gueltig = farbe.size() == 7 && farbe[0] == '#';
    for (size_t i = 1; gueltig && i < 7; ++i) gueltig = ist_hex(farbe[i]);
    if (gueltig) return std::string(farbe);
    const int64_t n = static_cast<int64_t>(HAUS_FARBEN.size());
    // Id 1 gives index 0 and id 6 wraps round to 0; adding n before the second modulo turns the -1
    // of id 0 into 4.
    return HAUS_FARBEN[static_cast<size_t>((((id - 1) % n) + n) % n)];
}

std::string hausfarbe(const sql::Row& haus) {
    return hausfarbe(haus["id"].as_int(), haus["farbe"].text());
}

FarbInfo farbe_info(std::string_view hex) {
    // Reads fixed positions unchecked: std::stoi throws on a pair such as "zz".
    const int r = hexwert(hex.substr(1, 2)), g = hexwert(hex.substr(3, 2)),
              b = hexwert(hex.substr(5, 2));
    const double lum = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    auto tint = [](int c) {
        // Moves a channel 82 % of the way to 255: 37 becomes 215.76, rounded to 216 (d8).
        return static_cast<int>(std::nearbyint(c + (255 - c) * 0.82));  // ties to even
    };
    return FarbInfo{std::string(hex), lum < 150 ? "#ffffff" : "#1f2a2e",
                    fmt::format("#{:02x}{:02x}{:02x}", tint(r), tint(g), tint(b))};
}

}  // namespace kern
