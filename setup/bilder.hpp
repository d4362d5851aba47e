#pragma once
// The drawn beach pictures that give the sample houses a house picture of their own.
#include <cstdint>
#include <string>
#include <vector>

#include "core/kern_fwd.hpp"

namespace beispieldaten {

inline constexpr int BILD_BREITE = 1600;
inline constexpr int BILD_HOEHE = 1000;

// The picture of position `position` (0: blue to orange, palm on the left; else dark to
// light blue, palm on the right) as RGB bytes, row by row from the top.
std::string strandbild(int position);

// Draws the pictures of the first two houses of `hids` into the house-picture folder as
// "haus_{hid}.jpg"; a picture that exists stays as it is. Errors reach the caller.
void wasserzeichen_bilder(kern::Kern& A, const std::vector<int64_t>& hids);

}  // namespace beispieldaten
