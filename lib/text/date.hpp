#pragma once
#include <compare>
#include <optional>
#include <string>
#include <string_view>

// Calendar dates without time zone, as the program stores them ("YYYY-MM-DD").
namespace text {

struct Date {
    int y = 1970, m = 1, d = 1;

    auto operator<=>(const Date&) const = default;

    // Days since 1970-01-01 (proleptic Gregorian).
    long days() const;
    static Date from_days(long days);
    Date plus_days(long n) const { return from_days(days() + n); }
    // Monday = 0 ... Sunday = 6.
    int weekday() const;
    std::string iso() const;
    // Exactly "YYYY-MM-DD" with a valid calendar date; nothing else.
    static std::optional<Date> parse_iso(std::string_view s);
    static bool valid(int y, int m, int d);
};

bool is_leap(int y);
int days_in_month(int y, int m);

// Today's local date from the program clock.
Date today();

struct DateTime {
    Date date;
    int hh = 0, mm = 0, ss = 0;
    // "YYYY-MM-DDTHH:MM:SS"
    std::string iso() const;
};
DateTime local_now();

}  // namespace text
