#pragma once
// A message for the next page, without the core handle and all it pulls in.
#include <string_view>

namespace kern {

// `kategorie`: "ok", "err", "message" … as the layout shows them. Goes through the handle's
// slot, so the interface language's translating flash applies.
void flash(std::string_view nachricht, std::string_view kategorie);

}  // namespace kern
