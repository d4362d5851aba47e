#pragma once
// The bookings pages on the web application.
namespace kern {
struct Kern;
}

namespace buchungen {

// Binds `buchung_neu` and `buchung`.
void einrichten(kern::Kern& A);

}  // namespace buchungen
