/*
 * Connects route names to the handlers of the documents, the guest messages and the language
 * switches. The handlers build their links from the same names through web::url_for, for instance
 * "dokument" or "gast_nachricht", so a name changed here has to change in those calls too.
 */
#include "documents/einrichten.hpp"

#include "core/kern.hpp"
#include "documents/agb.hpp"
#include "documents/dokument_mail.hpp"
#include "documents/dokumente.hpp"
#include "documents/nachricht.hpp"
#include "documents/pdf_ausgabe.hpp"
#include "documents/positionen_routen.hpp"
#include "documents/sprache_routen.hpp"
#include "documents/wasserzeichen.hpp"

namespace dokumente {

void einrichten(kern::Kern& A) {
    A.app.bind("dokument_erstellen", dokument_erstellen);
    A.app.bind("dokument", dokument);
    A.app.bind("dokument_aktualisieren", dokument_aktualisieren);
    A.app.bind("dokument_loeschen", dokument_loeschen);
    A.app.bind("dokument_pdf_route", dokument_pdf_route);
    A.app.bind("dokument_als_pdf", dokument_als_pdf);
    // A plain GET of this route already writes: the handler calls dokument_schreiben before it
    // answers with the PDF. It is therefore guarded like a POST, unlike "dokument_pdf_route",
    // which only reads.
    A.app.guard_as_unsafe("dokument_als_pdf");
    A.app.bind("position_neu", position_neu);
    A.app.bind("position_loeschen", position_loeschen);
    A.app.bind("tagespauschale_setzen", tagespauschale_setzen);
    A.app.bind("pauschale_setzen", pauschale_setzen);
    A.app.bind("agb_pdf", agb_pdf);
    A.app.bind("wasserzeichen_bild", wasserzeichen_bild);
    A.app.bind("nachricht", nachricht);
    A.app.bind("gast_nachricht", gast_nachricht);
    A.app.bind("buchung_sprache", buchung_sprache);
    A.app.bind("gast_sprache", gast_sprache);
    A.app.bind("dokument_sprache", dokument_sprache);
    A.app.bind("dokument_mail", dokument_mail);
    A.app.bind("dokument_mail_aus_buchung", dokument_mail_aus_buchung);
    // it issues or rewrites a document before the form: refused cross-site like a POST
    A.app.guard_as_unsafe("dokument_mail_aus_buchung");
}

}  // namespace dokumente
