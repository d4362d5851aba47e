#pragma once
// Shared between the dictionary and the message translation of the interface languages.
#include <cstdint>
#include <string>
#include <string_view>

#include "language/ui_texte.hpp"

namespace ui_sprache::intern {

// Counts how often the dictionary folder was set; caches built under an older count are
// dropped.
uint64_t stand();

// `hinweis` with the dictionary of `l` at hand (many texts of one page in a row).
std::string hinweis_mit(const Woerterbuch& wb, std::string_view msg, std::string_view l);

}  // namespace ui_sprache::intern
