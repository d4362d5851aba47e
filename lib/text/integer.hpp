#pragma once
// Whole numbers from floating-point values. A cast of a value outside the target's range (or
// of NaN) is undefined behaviour, so casts of computed or read values go through here.
#include <cmath>
#include <optional>

namespace text {

// x cut toward zero, when that fits into long long; nothing for NaN, the infinities and
// values beyond the range.
inline std::optional<long long> truncate_to_int(double x) {
    const double t = std::trunc(x);
    // -2^63 and 2^63 are exact doubles; NaN fails both comparisons
    if (!(t >= -0x1p63 && t < 0x1p63)) return std::nullopt;
    return static_cast<long long>(t);
}

}  // namespace text
