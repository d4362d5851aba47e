#include "lib/text/round.hpp"

#include <charconv>
#include <cmath>

namespace text {

namespace {
constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
}

double round_half_even(double x, int digits) {
    if (!std::isfinite(x)) return x;
    if (digits < 0) {
        const double f = kPow10[-digits > 9 ? 9 : -digits];
        return std::nearbyint(x / f) * f;
    }
    if (digits > 9) digits = 9;
    const double f = kPow10[digits];
    const double scaled = x * f;
    if (std::fabs(scaled) >= 1e15) return x;
    const double frac = std::fabs(scaled - std::trunc(scaled));
    // Far from a tie the scaled product decides; near one only the exact decimal
    // expansion of x can (printf rounds that exactly, ties to even).
    if (std::fabs(frac - 0.5) > 1e-6) return std::round(scaled) / f;
    // to_chars writes what printf writes, without parsing a format on every call
    char buf[64];
    const auto [ende, fehler] =
        std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, digits);
    if (fehler != std::errc()) return std::round(scaled) / f;  // |x| < 1e15 always fits
    double r = 0;
    std::from_chars(buf, ende, r);
    return r;
}

}  // namespace text
