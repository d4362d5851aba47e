#pragma once
// The guest register pages on the web application.
namespace kern {
struct Kern;
}

namespace gaeste {

// Binds the guest list, form, deletion, search, picker and import endpoints.
void einrichten(kern::Kern& A);

}  // namespace gaeste
