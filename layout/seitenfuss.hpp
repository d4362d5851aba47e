#pragma once
// The footer line of the landlord's PDFs: an optional text at the left margin and
// "<title> · Seite N" ending at the right one, small and grey.
#include <string>

#include "lib/pdf/document.hpp"

namespace layout {

struct Seitenfuss {
    std::string schrift;  // font alias
    double groesse = 7.5;
    double rand = 0;        // from the left and the right edge of the page
    double grundlinie = 0;  // above the bottom edge
    std::string links;      // nothing drawn when empty
    std::string titel;
    std::string seite = "Seite";  // the word before the number, in the document's language
};

// Draws the footer of the canvas's page.
void seitenfuss_zeichnen(pdf::Canvas& c, const Seitenfuss& f);
// The same footer on every page.
pdf::PageCallback seitenfuss(Seitenfuss f);

}  // namespace layout
