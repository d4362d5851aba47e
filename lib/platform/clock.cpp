/*
 * Supplies the current time, which can be pinned to a fixed instant by a call or by an environment
 * variable read once, at the first now(). unix_now follows the pinned time, while wall_seconds
 * reads the system clock directly.
 */
#include "lib/platform/clock.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace platform {

namespace {
std::atomic<bool> g_fixed{false};
std::atomic<TimePoint::rep> g_ticks{0};
std::once_flag g_env_once;

void read_env() {
    const char* v = std::getenv("TAVELUND_JETZT");
    if (!v || !*v) return;
    std::tm tm{};
    if (std::sscanf(v, "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec) >= 3) {
        // tm counts years from 1900 and months from 0, so 2024 becomes 124 and March 2. Time
        // fields not given stay 0, meaning local midnight.
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        tm.tm_isdst = -1;
        const std::time_t t = std::mktime(&tm);
        set_fixed_now(std::chrono::system_clock::from_time_t(t));
    }
}
}  // namespace

TimePoint now() {
    std::call_once(g_env_once, read_env);
    if (g_fixed.load()) return TimePoint(TimePoint::duration(g_ticks.load()));
    return std::chrono::system_clock::now();
}

double unix_now() {
    return std::chrono::duration<double>(now().time_since_epoch()).count();
}

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void set_fixed_now(std::optional<TimePoint> t) {
    if (t) {
        // Stored before the flag, so a reader that sees g_fixed set finds the ticks in place.
        g_ticks.store(t->time_since_epoch().count());
        g_fixed.store(true);
    } else {
        g_fixed.store(false);
    }
}

}  // namespace platform
