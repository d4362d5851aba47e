#pragma once
// The one way the calendar side fetches from the network: the portal feed, share links and
// the public feed through the tunnel.
#include <cstddef>
#include <string>

#include "lib/platform/fetch.hpp"

namespace ical {

// GET over http or https, following redirects, certificates checked; `hoechstens` bytes of
// the body at most (0: all).
platform::FetchResult abrufen(const std::string& url, const std::string& user_agent, long timeout_s,
                              size_t hoechstens = 0);

}  // namespace ical
