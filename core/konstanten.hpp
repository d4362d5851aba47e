#pragma once
// Patterns of the core that several subsystems match names against.
#include "lib/text/regex.hpp"

namespace kern {

// A guest display name that stands for a block entry of the portal import, not a stay
// (anywhere in the name, any case).
extern const text::Regex BLOCKIERUNG;

// Domain part of the UIDs of the program's own calendar events; never changes, or the portal
// import would take the program's own stays back as portal bookings.
extern const char* const UID_DOMAIN;

}  // namespace kern
