/*
 * Converts colours between text and components from 0 to 1. Color::parse trims the text, then
 * reads it as hex digits after a '#' or looks it up in a fixed table of names. Color::from builds
 * on it and turns a failed parse into an exception, while Color::hex goes the other way and writes
 * six digits.
 */
#include "lib/pdf/geometry.hpp"

#include <array>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace pdf {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct Named {
    std::string_view name;
    Color color;
};

constexpr std::array<Named, 12> NAMED{{
    {"black", {0, 0, 0}},
    {"white", {1, 1, 1}},
    {"red", {1, 0, 0}},
    {"green", {0, 128 / 255.0, 0}},
    {"blue", {0, 0, 1}},
    {"grey", {128 / 255.0, 128 / 255.0, 128 / 255.0}},
    {"gray", {128 / 255.0, 128 / 255.0, 128 / 255.0}},
    {"yellow", {1, 1, 0}},
    {"orange", {1, 165 / 255.0, 0}},
    {"brown", {165 / 255.0, 42 / 255.0, 42 / 255.0}},
    {"silver", {192 / 255.0, 192 / 255.0, 192 / 255.0}},
    {"darkgreen", {0, 100 / 255.0, 0}},
}};

}  // namespace

std::optional<Color> Color::parse(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    if (!s.empty() && s[0] == '#') {
        s.remove_prefix(1);
        if (s.size() != 6 && s.size() != 3) return std::nullopt;
        std::array<int, 6> d{};
        for (size_t i = 0; i < s.size(); ++i) {
            d[i] = hex_digit(s[i]);
            if (d[i] < 0) return std::nullopt;
        }
        // A single digit stands for itself doubled, and 17 times the digit does that: "#f80" gives
        // 255, 136 and 0, the same as "#ff8800".
        if (s.size() == 3) return Color{d[0] * 17 / 255.0, d[1] * 17 / 255.0, d[2] * 17 / 255.0};
        return Color{(d[0] * 16 + d[1]) / 255.0, (d[2] * 16 + d[3]) / 255.0,
                     (d[4] * 16 + d[5]) / 255.0};
    }
    // The table holds lower-case names, so lowering the input makes the lookup ignore case.
    std::string lower;
    for (char c : s) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& n : NAMED)
        if (n.name == lower) return n.color;
    return std::nullopt;
}

Color Color::from(std::string_view s) {
    auto c = parse(s);
    if (!c) throw std::invalid_argument("invalid colour: " + std::string(s));
    return *c;
}

std::string Color::hex() const {
    // Adding 0.5 before the cast rounds to nearest, so a component parsed from 128 comes back as
    // 80 in hex even if the division left it slightly low.
    auto v = [](double x) { return static_cast<int>(x * 255 + 0.5); };
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", v(r), v(g), v(b));
    return buf;
}

}  // namespace pdf
