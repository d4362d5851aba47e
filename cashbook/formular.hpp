#pragma once
// The receipt store the entry forms and the receipt upload share.
#include <optional>
#include <string>

#include "lib/text/date.hpp"
#include "lib/web/request.hpp"

namespace kassenbuch {

// Stores the file of the field `beleg` for entry `kid` in the month folder of `datum`; gives
// its path below BELEG_DIR, or nothing when no file came or its type is not allowed.
std::optional<std::string> beleg_speichern(const web::Request& r, long long kid,
                                           const text::Date& datum);

}  // namespace kassenbuch
