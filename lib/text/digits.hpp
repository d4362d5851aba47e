#pragma once
// Texts made of ASCII decimal digits, as filters in query strings come.
#include <cstdint>
#include <optional>
#include <string_view>

namespace text {

// At least one character, and every one of them 0-9.
bool all_digits(std::string_view s);
// The number such a text writes ("007" is 7); nothing for other texts and for numbers
// beyond int64.
std::optional<std::int64_t> digits_value(std::string_view s);

}  // namespace text
