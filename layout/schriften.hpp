#pragma once
// The font pair of every PDF: the first regular/bold TrueType pair found on the
// machine, registered as "TL" and "TL-Bold".
#include <string>
#include <utility>
#include <vector>

namespace layout {

using Schriftpaar = std::pair<std::string, std::string>;

// Registers the first usable pair of `kandidaten` and returns ("TL", "TL-Bold"), or
// ("Helvetica", "Helvetica-Bold") when none can be used.
Schriftpaar schriften_aus(const std::vector<Schriftpaar>& kandidaten);
Schriftpaar schriften();

}  // namespace layout
