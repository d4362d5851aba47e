/*
 * Connects the cash book to the application: one call settles where receipts lie, prepares the
 * storage and then binds each URL to its handler, so that storage setup has run before the first
 * route exists.
 */
#include "cashbook/einrichten.hpp"

#include <nlohmann/json.hpp>

#include "cashbook/kassenbuch.hpp"
#include "cashbook/routen.hpp"
#include "core/kern.hpp"
#include "core/pfade.hpp"

namespace kassenbuch {

void einrichten(kern::Kern& A) {
    // Falls back to the base folder when no data folder is set, so both paths must be final before
    // this call.
    BELEG_DIR = (kern::DATEN_DIR.empty() ? kern::BASE : kern::DATEN_DIR) / "belege";
    speicher_anlegen();
    web::App& app = A.app;
    app.add_rule("/kasse", "kasse", {"GET"}, kasse);
    app.add_rule("/kasse/neu", "kasse_neu", {"POST"}, kasse_neu);
    app.add_rule("/kasse/<int:kid>/speichern", "kasse_speichern", {"POST"}, kasse_speichern);
    app.add_rule("/kasse/<int:kid>/loeschen", "kasse_loeschen", {"POST"}, kasse_loeschen);
    app.add_rule("/kasse/<int:kid>/beleg_hochladen", "kasse_beleg_hochladen", {"POST"},
                 kasse_beleg_hochladen);
    app.add_rule("/kasse/<int:kid>/beleg", "kasse_beleg", {"GET"}, kasse_beleg);
    app.add_rule("/kasse/dauer/<int:did>/speichern", "kasse_dauer_speichern", {"POST"},
                 kasse_dauer_speichern);
    app.add_rule("/kasse/jahr", "kasse_jahr", {"GET"}, kasse_jahr);
    // Though a GET, this can write: kasse_pdf enters missing standing orders before reading the
    // period.
    app.add_rule("/kasse/bericht.pdf", "kasse_pdf", {"GET"}, kasse_pdf);
    app.add_rule("/kasse/einstellungen", "kasse_einstellungen", {"POST"}, kasse_einstellungen);
    // the top bar shows its link only where the cash book is registered
    app.add_global("KASSENBUCH", nlohmann::ordered_json(true));
}

}  // namespace kassenbuch
