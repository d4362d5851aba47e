#pragma once
#include <optional>
#include <string>
#include <string_view>

// Units, page sizes and colours of the PDF engine. All lengths are PDF points.
namespace pdf {

constexpr double mm = 72.0 / 25.4;
constexpr double A4_WIDTH = 210 * mm;
constexpr double A4_HEIGHT = 297 * mm;

struct Size {
    double w = 0, h = 0;
};

struct Color {
    double r = 0, g = 0, b = 0;
    bool operator==(const Color&) const = default;
    // "#RRGGBB", "#RGB" or a few CSS names ("white", "black", "red", ...).
    static std::optional<Color> parse(std::string_view s);
    // Like parse, but throws std::invalid_argument for an unreadable colour.
    static Color from(std::string_view s);
    std::string hex() const;
};

inline constexpr Color BLACK{0, 0, 0};
inline constexpr Color WHITE{1, 1, 1};

enum class Align { left, right, center, justify };
enum class VAlign { top, middle, bottom };

}  // namespace pdf
