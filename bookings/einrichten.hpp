#pragma once
// The bookings pages on the web application.
namespace kern {
struct Kern;
}

namespace buchungen {

// Binds the bookings endpoints.
void einrichten(kern::Kern& A);

}  // namespace buchungen
