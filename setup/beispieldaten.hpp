#pragma once
// Sample landlord, houses, guests and stays so a new user sees a filled program.
#include "core/kern.hpp"

namespace beispieldaten {

// Fills the houses that exist with sample guests and stays (and, in full mode, the landlord,
// houses and pictures too); false when nothing was added because bookings exist already.
bool anlegen(kern::Kern& A, bool nur_buchungen = false);

}  // namespace beispieldaten
