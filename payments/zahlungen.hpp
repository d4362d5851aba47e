#pragma once
// The payments page and the routes that record part payments and paid marks.
namespace kern {
struct Kern;
}

namespace zahlungen {

// Routes `zahlungen`, `teilzahlung_neu`, `teilzahlung_loeschen` and `zahlung_bezahlt`.
void einrichten(kern::Kern& A);

}  // namespace zahlungen
