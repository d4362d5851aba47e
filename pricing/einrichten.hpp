#pragma once
// The pricing pages on the web application.
namespace kern {
struct Kern;
}

namespace preise {

// Binds the meter-readings page and the two deposit forms.
void einrichten(kern::Kern& A);

}  // namespace preise
