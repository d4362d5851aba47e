#pragma once
// The one place where the subsystems are wired into the core: every slot of the handle is
// filled here, before the servers run.
#include "core/app.hpp"

namespace starter {

// The feature modules and the handle's slots, for the core's initialization.
kern::Registrierungen registrierungen();

// What only the running program needs on top (after the initialization): the update
// detection against its program files and the error log of the views.
void prozess_anschliessen(kern::Kern& A);

}  // namespace starter
