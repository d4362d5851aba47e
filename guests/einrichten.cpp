/*
 * Connects endpoint names to their handler functions on the application. Redirects elsewhere look
 * pages up by these names, for example "gaeste" after a finished import, so a renamed endpoint
 * needs its callers changed too.
 */
#include "guests/einrichten.hpp"

#include "core/kern.hpp"
#include "guests/auswahl.hpp"
#include "guests/gaeste_import_seite.hpp"
#include "guests/seiten.hpp"

namespace gaeste {

void einrichten(kern::Kern& A) {
    A.app.bind("gaeste", gaeste_liste);
    A.app.bind("gast", gast);
    A.app.bind("gast_loeschen", gast_loeschen);
    A.app.bind("suche", suche);
    A.app.bind("gaeste_auswahl", gaeste_auswahl);
    A.app.bind("gaeste_import_seite", gaeste_import::gaeste_import_seite);
    A.app.bind("gaeste_import_uebernehmen", gaeste_import::gaeste_import_uebernehmen);
}

}  // namespace gaeste
