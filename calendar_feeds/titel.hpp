#pragma once
// What a portal event's title and description say: a blocked period, the guest's name,
// the guest's e-mail address and phone number.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ical {

// True when the lower-cased title holds one of SPERR_WOERTER as a whole word.
bool ist_sperrzeit(std::string_view summary);
// The guest name in the title (at most 80 characters), or nothing.
std::optional<std::string> gastname_aus_titel(std::string_view summary);
// (first e-mail address, first phone number), each "" when none is found.
std::pair<std::string, std::string> kontakt_aus_text(std::string_view text);

}  // namespace ical
