#pragma once
// Patterns of the core that several subsystems match names against, and the calendar names
// and ranks the occupancy views share.
#include <array>
#include <map>
#include <string>

#include "lib/text/regex.hpp"

namespace kern {

// A guest display name that stands for a block entry of the portal import, not a stay
// (anywhere in the name, any case).
extern const text::Regex BLOCKIERUNG;

// Domain part of the UIDs of the program's own calendar events; never changes, or the portal
// import would take the program's own stays back as portal bookings.
extern const char* const UID_DOMAIN;

// The rank with which an occupancy kind claims a night: a confirmed stay beats an offer,
// an offer beats a blocked period.
extern const std::map<std::string, int, std::less<>> RANG;

// Month names by month number; index 0 is empty.
extern const std::array<const char*, 13> MONATE;
// Weekday names, Monday first.
extern const std::array<const char*, 7> WT_KURZ;
extern const std::array<const char*, 7> WT_LANG;

}  // namespace kern
