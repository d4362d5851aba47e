#pragma once
// Display name of a guest: portal-made guests carry the feed title ("Boeking 1234 door
// Jan de Vries"); pages show the person's name without that prefix.
#include <string>
#include <string_view>

#include "lib/text/regex.hpp"

namespace dokumente {

// The portal's booking prefix at the start of a name or an event title.
extern const text::Regex MICAZU_NAME;

// `name` without the portal prefix and surrounding white space; `name` itself when
// nothing would remain.
std::string gast_anzeige(std::string_view name);
// The same as a part of `name` (no copy).
std::string_view gast_anzeige_teil(std::string_view name);

}  // namespace dokumente
