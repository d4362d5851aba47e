/*
 * Checks calendar dates at their edges: strict reading of ISO text, day arithmetic across month
 * and year ends, and the weekday number.
 */
#include <gtest/gtest.h>

#include "lib/text/date.hpp"

using text::Date;

TEST(Datum, IsoLesenNurGueltigeKalendertage) {
    const std::pair<const char*, bool> faelle[] = {
        {"2024-02-29", true},   {"2023-02-29", false},       {"1900-02-29", false},
        {"2000-02-29", true},   {"2024-13-01", false},       {"2024-1-01", false},
        {"2024-01-01 ", false}, {"2024-01-01T10:00", false}, {"", false},
        {"abcd-ef-gh", false}};
    for (const auto& [s, ok] : faelle) EXPECT_EQ(Date::parse_iso(s).has_value(), ok) << s;
}

TEST(Datum, RechnenUndWochentag) {
    const Date d{2024, 2, 28};
    EXPECT_EQ(d.plus_days(1).iso(), "2024-02-29");
    EXPECT_EQ(d.plus_days(2).iso(), "2024-03-01");
    EXPECT_EQ(Date({2024, 12, 31}).plus_days(1).iso(), "2025-01-01");
    // 2024 is a leap year, so the two New Year's Days lie 366 days apart and not 365.
    EXPECT_EQ(Date({2025, 1, 1}).days() - Date({2024, 1, 1}).days(), 366);
    EXPECT_EQ(Date({2024, 12, 16}).weekday(), 0);  // a Monday
    // Weekdays count from Monday as 0, so 1 January 1970, a Thursday, gives 3.
    EXPECT_EQ(Date({1970, 1, 1}).weekday(), 3);
    EXPECT_EQ(Date::from_days(Date({1899, 12, 30}).days()).iso(), "1899-12-30");
}
