/*
 * Does calendar arithmetic on plain year, month and day values and reads and writes their ISO
 * text. Weekdays and shifted dates go through a day number: days makes it and from_days turns it
 * back. local_now splits the program clock's time into local fields.
 */
#include "lib/text/date.hpp"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

#include "lib/platform/clock.hpp"

namespace text {

bool is_leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(int y, int m) {
    static constexpr int kTage[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && is_leap(y)) return 29;
    return kTage[m - 1];
}

bool Date::valid(int y, int m, int d) {
    // The month is checked before days_in_month, which uses it as a table index.
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, m);
}

// Howard Hinnant's days_from_civil / civil_from_days.
long Date::days() const {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last.
    const int yy = y - (m <= 2);
    const long era = (yy >= 0 ? yy : yy - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(yy - era * 400);
    // Days since 1 March: 1 March gives 0 and 1 April gives 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years; 719468 moves day 0 from 0000-03-01 to 1970-01-01.
    return era * 146097 + static_cast<long>(doe) - 719468;
}

Date Date::from_days(long z) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long yy = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned dd = doy - (153 * mp + 2) / 5 + 1;
    const unsigned mm = mp < 10 ? mp + 3 : mp - 9;
    return Date{static_cast<int>(yy + (mm <= 2)), static_cast<int>(mm), static_cast<int>(dd)};
}

int Date::weekday() const {
    const long z = days();
    // Day 0 gives 3. The added 7 keeps days before 1970 in range: -1 gives 2, a Wednesday.
    return static_cast<int>(((z % 7) + 7 + 3) % 7);  // 1970-01-01 was a Thursday
}

std::string Date::iso() const {
    return fmt::format("{:04d}-{:02d}-{:02d}", y, m, d);
}

std::optional<Date> Date::parse_iso(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    auto num = [&](size_t from, size_t len, int& out) {
        int v = 0;
        for (size_t i = from; i < from + len; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            v = v * 10 + (s[i] - '0');
        }
        out = v;
        return true;
    };
    Date d;
    if (!num(0, 4, d.y) || !num(5, 2, d.m) || !num(8, 2, d.d)) return std::nullopt;
    if (!valid(d.y, d.m, d.d)) return std::nullopt;
    return d;
}

DateTime local_now() {
    const auto tp = platform::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(tp);
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, hence the additions below.
    localtime_r(&t, &tm);
    return DateTime{Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}, tm.tm_hour, tm.tm_min,
                    tm.tm_sec};
}

Date today() {
    return local_now().date;
}

std::string DateTime::iso() const {
    return fmt::format("{}T{:02d}:{:02d}:{:02d}", date.iso(), hh, mm, ss);
}

}  // namespace text
