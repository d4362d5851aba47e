#pragma once
// Steps of the season settings, for their own source file and the tests.
#include "setup/saisons.hpp"

namespace einrichtung {

// "1.5.", "01.05.2025", "2025-05-01" (digits of any script) -> "05-01"; nothing for
// anything else or a day that 2024 does not have.
std::optional<std::string> tt_mm(std::optional<std::string_view> text);

}  // namespace einrichtung
