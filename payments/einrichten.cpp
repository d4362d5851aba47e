/*
 * Registers the payment handlers, the handler that marks a birthday greeting as done and one page
 * filter on the application held by the given Kern; the functions themselves are defined
 * elsewhere.
 */
#include "payments/einrichten.hpp"

#include "core/kern.hpp"
#include "payments/geburtstage.hpp"
#include "payments/zahlungen.hpp"

namespace zahlungen {

void einrichten(kern::Kern& A) {
    A.app.bind("zahlungen", zahlungen_seite);
    A.app.bind("teilzahlung_neu", teilzahlung_neu);
    A.app.bind("teilzahlung_loeschen", teilzahlung_loeschen);
    A.app.bind("zahlung_bezahlt", zahlung_bezahlt);
    A.app.bind("nk_erledigt", nk_erledigt);
    A.app.bind("mail_aktion", mail_aktion);
    A.app.bind("gruss_erledigt", geburtstage::gruss_erledigt);
    A.app.add_filter("geb", geburtstage::filter_geb);
}

}  // namespace zahlungen
