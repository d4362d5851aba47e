#pragma once
#include <chrono>
#include <optional>

// The program's one clock. Tests pin it; everything that asks for "today" or
// "now" goes through here.
namespace platform {

using TimePoint = std::chrono::system_clock::time_point;

TimePoint now();
// Unix time in seconds with fraction.
double unix_now();
// Unix time in seconds from the real clock, never pinned: for intervals and signs of life.
double wall_seconds();
// Pins the clock (nullopt releases it). Also read once from the environment
// variable TAVELUND_JETZT ("YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS", local time).
void set_fixed_now(std::optional<TimePoint> t);

}  // namespace platform
