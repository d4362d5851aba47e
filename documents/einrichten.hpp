#pragma once
// The documents of a booking: issuing, pages, PDFs, extra positions, terms PDFs and house
// photos; guest messages, language switches and mailing a document.
namespace kern {
struct Kern;
}

namespace dokumente {

// Binds the nineteen routes and refuses cross-site GETs of the booking-level PDF and of the
// mail shortcut from a booking, which write.
void einrichten(kern::Kern& A);

}  // namespace dokumente
