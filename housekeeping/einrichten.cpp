/*
 * Ties each endpoint name of the housekeeping pages to its handler in the application;
 * housekeeping_seite is also the name the handlers pass to url_for for their redirects.
 */
#include "housekeeping/einrichten.hpp"

#include "core/kern.hpp"
#include "housekeeping/routen.hpp"

namespace housekeeping {

void einrichten(kern::Kern& A) {
    A.app.bind("housekeeping_seite", housekeeping_seite);
    A.app.bind("housekeeping_pdf", housekeeping_pdf);
    A.app.bind("housekeeping_flug", housekeeping_flug);
    A.app.bind("housekeeping_mail", housekeeping_mail);
    A.app.bind("housekeeping_mail_vorschau", housekeeping_mail_vorschau);
    A.app.bind("housekeeping_senden", housekeeping_senden);
}

}  // namespace housekeeping
