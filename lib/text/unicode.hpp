#pragma once
// Unicode helpers on ICU for UTF-8 text: case mapping and folding, normalisation,
// character properties.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/text/temporary.hpp"

namespace text {

// Full case mappings (one character may become several: "ß" -> "SS", "ss").
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);
std::string case_fold(std::string_view s);
// Equal after full case folding ("Straße" and "STRASSE").
bool equal_ignore_case(std::string_view a, std::string_view b);

std::string nfc(std::string_view s);
std::string nfd(std::string_view s);
std::string nfkc(std::string_view s);
std::string nfkd(std::string_view s);

// Canonical combining class (0 for base characters).
int combining_class(char32_t c);
// The Unicode White_Space property.
bool is_white_space(char32_t c);
// What Python's str.isspace() accepts: White_Space plus the separators U+001C..U+001F.
bool is_space(char32_t c);
// Value 0..9 of any decimal digit (Nd), or -1.
int digit_value(char32_t c);
bool is_alpha(char32_t c);

// Text without surrounding white space (is_space).
std::string_view strip(std::string_view s);
template <string_temporary T>
std::string_view strip(T&&) = delete;
// The same as a string of its own, for text that is itself a temporary.
std::string stripped(std::string_view s);

// Strict UTF-8, as a decoder that refuses overlong forms and surrogates reads it.
bool is_valid_utf8(std::string_view s);
// Code points of UTF-8 text; invalid bytes become U+FFFD.
std::u32string to_u32(std::string_view s);
std::string to_utf8(std::u32string_view s);
void append_utf8(std::string& out, char32_t c);
// Decodes the code point at s[i] and advances i (invalid bytes give U+FFFD, one byte).
char32_t next_code_point(std::string_view s, size_t& i);

// The text as Python's decode("utf-8", errors="replace") reads it: each maximal invalid
// subsequence becomes one U+FFFD. Valid text comes back unchanged.
std::string valid_utf8(std::string_view s);

// The first and the last `n` code points of valid UTF-8 text (all of it when shorter).
std::string_view first_code_points(std::string_view s, size_t n);
std::string_view last_code_points(std::string_view s, size_t n);
template <string_temporary T>
std::string_view first_code_points(T&&, size_t) = delete;
template <string_temporary T>
std::string_view last_code_points(T&&, size_t) = delete;

// Text with every decimal digit of any script replaced by its ASCII digit.
std::string ascii_digits(std::string_view s);

}  // namespace text
