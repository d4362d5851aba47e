#pragma once
// The meter-readings page: the confirmed stays of a view, house by house, with their
// readings, statement figures, a status and suggested start readings; saved in one form.
#include <string_view>

#include "core/einstellungen.hpp"
#include "pricing/preiszeile.hpp"

namespace kern {
struct Kern;
}

namespace zaehler {

// House sections {h, farbe, zeilen}; rows {b, gast, nk, naechte, gaeste, vorschlag_strom,
// vorschlag_wasser, status}. `haus` empty or not all digits = every house; `ansicht` is
// "offen", "jahr" (with `jahr`) or "alle".
preise::json zaehler_zeilen(std::string_view haus = "", std::string_view ansicht = "offen",
                            std::string_view jahr = "");

// Binds `zaehler_seite` and `zaehler_speichern`.
void einrichten(kern::Kern& A);

}  // namespace zaehler
