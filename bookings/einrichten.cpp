/*
 * Connects the endpoint names of the booking pages with the functions that answer them.
 */
#include "bookings/einrichten.hpp"

#include "bookings/aktionen.hpp"
#include "bookings/buchungsblatt_daten.hpp"
#include "bookings/export.hpp"
#include "bookings/formular.hpp"
#include "bookings/liste.hpp"
#include "bookings/seite.hpp"
#include "core/kern.hpp"

namespace buchungen {

void einrichten(kern::Kern& A) {
    // The names are also what url_for takes, as the export does with "buchungen" for its redirect,
    // so a name changed here must change there too.
    A.app.bind("buchung_neu", buchung_neu);
    A.app.bind("buchung", buchung);
    A.app.bind("buchungen", buchungen);
    A.app.bind("buchungen_export", buchungen_export);
    A.app.bind("buchung_pdf", buchung_pdf);
    A.app.bind("verbrauch", verbrauch);
    A.app.bind("buchung_loeschen", buchung_loeschen);
    A.app.bind("zeitraum_aendern", zeitraum_aendern);
    A.app.bind("gebucht_aendern", gebucht_aendern);
    A.app.bind("gaeste_aendern", gaeste_aendern);
}

}  // namespace buchungen
