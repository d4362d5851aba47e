#pragma once
// Season prices of a house as the settings page edits them: the day parser and the
// replacement of a house's season rows by the posted ones.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/web/multidict.hpp"

namespace einrichtung {

// Replaces the house's seasons by the readable posted rows in one transaction; the refused
// rows are named in one "err" message and leave the stored seasons as they were.
void saisons_speichern(int64_t hid, const web::MultiDict& form);

}  // namespace einrichtung
