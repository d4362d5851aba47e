#pragma once
// The one place where the subsystems are wired into the core's initialization.
#include "core/app.hpp"

namespace starter {

kern::Registrierungen registrierungen();

}  // namespace starter
