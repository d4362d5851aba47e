#pragma once
// The annual overview on the web application.
namespace kern {
struct Kern;
}

namespace jahresuebersicht {

// Binds `jahresuebersicht_pdf`.
void einrichten(kern::Kern& A);

}  // namespace jahresuebersicht
