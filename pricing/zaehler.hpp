#pragma once
// The meter-readings page: the confirmed stays of a view, house by house, with their
// readings, statement figures, a status and suggested start readings; saved in one form.
#include <string_view>

#include "core/einstellungen.hpp"
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"
#include "pricing/preiszeile.hpp"

namespace zaehler {

// House sections {h, farbe, zeilen}; rows {b, gast, nk, naechte, gaeste, vorschlag_strom,
// vorschlag_wasser, status}. `haus` empty or not all digits = every house; `ansicht` is
// "offen", "jahr" (with `jahr`) or "alle".
preise::json zaehler_zeilen(std::string_view haus = "", std::string_view ansicht = "offen",
                            std::string_view jahr = "");

web::Response zaehler_seite(web::Request& r);      // GET /nebenkosten
web::Response zaehler_speichern(web::Request& r);  // POST /nebenkosten/speichern

}  // namespace zaehler
