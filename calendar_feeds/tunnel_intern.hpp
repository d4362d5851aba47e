#pragma once
// The tunnel module's inner steps, for its own files, tests and benchmarks.
#include <cstddef>
#include <string>

#include "calendar_feeds/tunnel.hpp"

namespace tunnel {

// Only with the module lock held.
void stop_intern();
// The last `n` characters of the log; "" when it cannot be read.
std::string log_ende(size_t n = 1500);
// The last https address after "url=" in the log's last 8000 characters.
std::string url_aus_log();
// Why the agent ended, in German; never empty.
std::string fehler_aus_log();

}  // namespace tunnel
