#pragma once
// The launcher's pages on the web application.
namespace kern {
struct Kern;
}

namespace starter {

// Binds the data-folder page with its refusal of changes after a switch, and the icon.
void einrichten(kern::Kern& A);

}  // namespace starter
