#include "lib/xlsx/value.hpp"

#include <fmt/format.h>

#include <cmath>

namespace xlsx {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

Time time_of(std::int64_t ms) {
    Time t;
    t.hour = static_cast<int>(ms / 3'600'000);
    t.minute = static_cast<int>(ms / 60'000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.microsecond = static_cast<int>(ms % 1000) * 1000;
    return t;
}

}  // namespace

Value from_serial(double serial, bool date1904) {
    // Beyond this no date of the years 1 to 9999 can come out.
    if (!std::isfinite(serial) || std::fabs(serial) > 4.0e6) return CellError{"#VALUE!"};
    double day = std::floor(serial);
    // Millisecond precision, ties to even as the rest of the program rounds.
    std::int64_t ms = static_cast<std::int64_t>(std::nearbyint((serial - day) * kMsPerDay));
    if (serial >= 0 && serial < 1 && ms < kMsPerDay) return time_of(ms);
    // The 1900 system counts a 29 February 1900 that never was: serials below 60 lie a day early.
    if (!date1904 && serial > 0 && serial < 60) day += 1;
    if (ms >= kMsPerDay) {
        day += 1;
        ms -= kMsPerDay;
    }
    static const long kEpoch1900 = text::Date{1899, 12, 30}.days();
    static const long kEpoch1904 = text::Date{1904, 1, 1}.days();
    const long days = (date1904 ? kEpoch1904 : kEpoch1900) + static_cast<long>(day);
    const text::Date d = text::Date::from_days(days);
    if (d.y < 1 || d.y > 9999) return CellError{"#VALUE!"};
    return DateTime{d, time_of(ms)};
}

std::string to_string(const Time& t) {
    std::string s = fmt::format("{:02d}:{:02d}:{:02d}", t.hour, t.minute, t.second);
    if (t.microsecond != 0) s += fmt::format(".{:06d}", t.microsecond);
    return s;
}

std::string to_string(const DateTime& dt) {
    return dt.date.iso() + " " + to_string(dt.time);
}

}  // namespace xlsx
