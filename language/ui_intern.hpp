#pragma once
// Shared between the dictionary and the message translation of the interface languages.
#include <cstdint>

namespace ui_sprache::intern {

// Counts how often the dictionary folder was set; caches built under an older count are
// dropped.
uint64_t stand();

}  // namespace ui_sprache::intern
