#pragma once
#include "core/kern_fwd.hpp"

namespace kalender {

// Binds the start page and the calendar page.
void einrichten(kern::Kern& A);

}  // namespace kalender
