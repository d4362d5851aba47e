#pragma once
// Patterns of the core that several subsystems match names against.
#include "lib/text/regex.hpp"

namespace kern {

// A guest display name that stands for a block entry of the portal import, not a stay
// (anywhere in the name, any case).
extern const text::Regex BLOCKIERUNG;

}  // namespace kern
