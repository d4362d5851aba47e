/*
 * Recognises texts of plain decimal digits and turns them into 64-bit numbers.
 */
#include "lib/text/digits.hpp"

#include <algorithm>
#include <charconv>

namespace text {

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int64_t> digits_value(std::string_view s) {
    // from_chars alone would accept a leading minus, so the characters are checked first.
    if (!all_digits(s)) return std::nullopt;
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return n;
}

}  // namespace text
