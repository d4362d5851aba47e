#pragma once
// The lifecycle routes "/__start", "/__lebt" and "/__beenden".
#include "core/kern.hpp"

namespace kern {

void lebenszyklus_einrichten(Kern& A);

}  // namespace kern
