#pragma once
#include "core/kern_fwd.hpp"

namespace housekeeping {

// Binds the routes of the housekeeping plan.
void einrichten(kern::Kern& A);

}  // namespace housekeeping
