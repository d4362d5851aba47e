#pragma once
// Pins the program's clock to local midday of a given day.
#include <chrono>
#include <ctime>
#include <optional>

#include "lib/platform/clock.hpp"

namespace testhilfe {

// Local midday, so a day boundary in any time zone stays far away.
inline platform::TimePoint mittag(int jahr, int monat, int tag) {
    std::tm t{};
    t.tm_year = jahr - 1900;
    t.tm_mon = monat - 1;
    t.tm_mday = tag;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

inline void heute_setzen(int jahr, int monat, int tag) {
    platform::set_fixed_now(mittag(jahr, monat, tag));
}

// "Today" for the lifetime of the object.
struct Heute {
    Heute(int jahr, int monat, int tag) { heute_setzen(jahr, monat, tag); }
    ~Heute() { platform::set_fixed_now(std::nullopt); }
    Heute(const Heute&) = delete;
    Heute& operator=(const Heute&) = delete;
};

}  // namespace testhilfe
