#pragma once
// The lifecycle routes "/__start", "/__lebt" and "/__beenden".
#include "core/kern.hpp"

namespace kern {

void lebenszyklus_einrichten(Kern& A);

// Wall-clock Unix time for the start time and the signs of life: never the pinnable program
// clock, or a pinned day would make the program look outdated or silent.
double wanduhr();

}  // namespace kern
