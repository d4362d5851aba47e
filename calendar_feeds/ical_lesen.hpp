#pragma once
// The portal's iCal feed as a list of events. The reading rules are deliberately simple and
// exact: unfolding, line splitting, a handful of properties, no time zones, no recurrences.
#include <string>
#include <string_view>
#include <vector>

namespace ical {

struct FeedEvent {
    std::string uid;
    std::string start;  // ISO date
    std::string end;    // ISO date, later than start
    std::string summary;
    std::string description;
};

// Events of the feed in feed order; cancelled events and events without a start are left
// out. Never fails; the text may hold bytes that are no UTF-8.
std::vector<FeedEvent> parse_ical(std::string_view text);

}  // namespace ical
