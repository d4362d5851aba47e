#pragma once
// The program's icon, drawn once and served as "/favicon.ico" for the browser tab and the
// program window.
#include <string>

#include "core/kern_fwd.hpp"

namespace programmsymbol {

// The icon as an ICO file holding one 32 × 32 PNG image.
const std::string& ico();

// Registers "/favicon.ico".
void einrichten(kern::Kern& A);

}  // namespace programmsymbol
