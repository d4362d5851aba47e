/*
 * Hands the web application in `A` two handlers, each under its own name.
 */
#include "mail/einrichten.hpp"

#include "core/kern.hpp"
#include "mail/seiten.hpp"

namespace gast_mail {

void einrichten(kern::Kern& A) {
    A.app.bind("gastmail_test", gastmail_test);
    A.app.bind("textvorlagen_seite", textvorlagen::textvorlagen_seite);
}

}  // namespace gast_mail
