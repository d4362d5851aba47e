#pragma once
// The mail form's per-stay edits applied to a copy of the plan: unticked stays left out,
// names and head counts corrected, notes added. Nothing is stored.
#include "housekeeping/daten.hpp"
#include "lib/web/multidict.hpp"

namespace housekeeping {

// Only when the form's `bearbeitet` is "1"; otherwise the plan as given.
Plan hk_bearbeiten(const Plan& daten, const web::MultiDict& f);

}  // namespace housekeeping
