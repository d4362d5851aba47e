#pragma once
// The two deposit forms: raising one booking's deposit by hand, recalculating all.

namespace kern {
struct Kern;
}

namespace kaution {

// Binds `kaution_erhoehen` and `kautionen_neu_berechnen`.
void einrichten(kern::Kern& A);

}  // namespace kaution
