#pragma once
// The payments page and the routes that record part payments and paid marks.
namespace kern {
struct Kern;
}

namespace zahlungen {

// Routes `zahlungen`, `teilzahlung_neu`, `teilzahlung_loeschen`, `zahlung_bezahlt` and
// `nk_erledigt`, `mail_aktion`.
void einrichten(kern::Kern& A);

}  // namespace zahlungen
