#pragma once
#include <string>

#include "lib/db/sqlite.hpp"

namespace kern {

struct FarbInfo {
    std::string farbe;  // #rrggbb as given
    std::string text;   // "#ffffff" on dark colours, "#1f2a2e" on light ones
    std::string hell;   // light tint for backgrounds
};

// The house's own colour when it is "#rrggbb", else the palette colour of its id.
std::string hausfarbe(const sql::Row& haus);
std::string hausfarbe(int64_t id, std::string_view farbe);
FarbInfo farbe_info(std::string_view hexfarbe);

}  // namespace kern
