/*
 * Packs user agent, time limit and size limit into fetch options and hands the URL on.
 */
#include "calendar_feeds/abruf.hpp"

namespace ical {

platform::FetchResult abrufen(const std::string& url, const std::string& user_agent, long timeout_s,
                              size_t hoechstens) {
    platform::FetchOptions o;
    o.user_agent = user_agent;
    o.timeout_s = timeout_s;
    o.max_bytes = hoechstens;
    return platform::fetch(url, o);
}

}  // namespace ical
