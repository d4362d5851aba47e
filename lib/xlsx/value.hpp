#pragma once
// One cell value as a workbook stores it, after the number format has turned
// date-formatted serials into dates and times.
#include <cstdint>
#include <string>
#include <variant>

#include "lib/text/date.hpp"

namespace xlsx {

struct Time {
    int hour = 0, minute = 0, second = 0, microsecond = 0;
    bool operator==(const Time&) const = default;
};

struct DateTime {
    text::Date date;
    Time time;
    bool operator==(const DateTime&) const = default;
};

// An error cell such as "#DIV/0!" or "#N/A".
struct CellError {
    std::string code;
    bool operator==(const CellError&) const = default;
};

using Value = std::variant<std::monostate, bool, std::int64_t, double, std::string, DateTime, Time,
                           CellError>;

inline bool is_empty(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}

// Serial day number to a date (1900 or 1904 system). Serials in [0, 1) are a
// time of day; out-of-range serials give a "#VALUE!" error.
Value from_serial(double serial, bool date1904);

// "2024-05-01 10:00:00" (with ".ffffff" when there are microseconds).
std::string to_string(const DateTime& dt);
// "10:00:00" (with ".ffffff" when there are microseconds).
std::string to_string(const Time& t);

}  // namespace xlsx
