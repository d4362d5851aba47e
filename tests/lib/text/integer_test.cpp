// Whole numbers from doubles: cut toward zero inside the range of long long, nothing outside.
#include <gtest/gtest.h>

#include <limits>

#include "lib/text/integer.hpp"

TEST(Integer, TruncateToInt) {
    const double inf = std::numeric_limits<double>::infinity();
    // 2^63 is one above the largest long long and gives nothing, while -2^63 is the smallest and
    // still fits. Doubles just below 2^63 lie 1024 apart, so 2^63 - 1024 is the largest one that
    // converts.
    const struct {
        double x;
        std::optional<long long> soll;
    } faelle[] = {
        {0.0, 0},
        {-0.0, 0},
        {7.9, 7},
        {-7.9, -7},
        {1e18, 1'000'000'000'000'000'000LL},
        {-0x1p63, std::numeric_limits<long long>::min()},
        {0x1p63 - 1024, 0x7ffffffffffffc00LL},
        {0x1p63, std::nullopt},
        {1e30, std::nullopt},
        {-1e30, std::nullopt},
        {inf, std::nullopt},
        {-inf, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& f : faelle) EXPECT_EQ(text::truncate_to_int(f.x), f.soll) << f.x;
}
