#pragma once
// The documents of a booking: issuing, pages, PDFs, extra positions, terms PDFs and house
// photos.
namespace kern {
struct Kern;
}

namespace dokumente {

// Binds the twelve routes and refuses cross-site GETs of the booking-level PDF, which writes.
void einrichten(kern::Kern& A);

}  // namespace dokumente
