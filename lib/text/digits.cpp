#include "lib/text/digits.hpp"

#include <algorithm>

namespace text {

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int64_t> digits_value(std::string_view s) {
    if (!all_digits(s)) return std::nullopt;
    s.remove_prefix(std::min(s.find_first_not_of('0'), s.size()));
    if (s.size() > 18) return std::nullopt;  // 19 digits may already overflow
    std::int64_t n = 0;
    for (char c : s) n = n * 10 + (c - '0');
    return n;
}

}  // namespace text
