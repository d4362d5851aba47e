/*
 * Checks reading a run of decimal digits as a 64-bit number: leading zeros are harmless, while
 * signs, blanks, letters and empty text give no value.
 */
#include "lib/text/digits.hpp"

#include <gtest/gtest.h>

namespace {

// 2^63 - 1 is the largest value accepted; one more gives nullopt instead of a wrapped number.
TEST(Digits, WertBisZurGrenze) {
    const struct {
        const char* text;
        std::optional<std::int64_t> wert;
    } faelle[] = {
        {"0", 0},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"1000000000000000000", 1000000000000000000},
        {"0009223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1 ", std::nullopt},
        {"1a", std::nullopt},
    };
    for (const auto& f : faelle) EXPECT_EQ(text::digits_value(f.text), f.wert) << f.text;
}

}  // namespace
