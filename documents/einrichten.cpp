#include "documents/einrichten.hpp"

#include "core/kern.hpp"
#include "documents/agb.hpp"
#include "documents/dokumente.hpp"
#include "documents/pdf_ausgabe.hpp"
#include "documents/positionen_routen.hpp"
#include "documents/wasserzeichen.hpp"

namespace dokumente {

void einrichten(kern::Kern& A) {
    A.app.bind("dokument_erstellen", dokument_erstellen);
    A.app.bind("dokument", dokument);
    A.app.bind("dokument_aktualisieren", dokument_aktualisieren);
    A.app.bind("dokument_loeschen", dokument_loeschen);
    A.app.bind("dokument_pdf_route", dokument_pdf_route);
    A.app.bind("dokument_als_pdf", dokument_als_pdf);
    A.app.guard_as_unsafe("dokument_als_pdf");
    A.app.bind("position_neu", position_neu);
    A.app.bind("position_loeschen", position_loeschen);
    A.app.bind("tagespauschale_setzen", tagespauschale_setzen);
    A.app.bind("pauschale_setzen", pauschale_setzen);
    A.app.bind("agb_pdf", agb_pdf);
    A.app.bind("wasserzeichen_bild", wasserzeichen_bild);
}

}  // namespace dokumente
