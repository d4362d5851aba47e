#pragma once
// The ten texts offered for a new price position on the booking and document forms.
#include <array>
#include <nlohmann/json_fwd.hpp>

namespace preise {

// The ten suggestions as a list, in the interface language.
nlohmann::ordered_json vorschlaege();

}  // namespace preise
