/*
 * Registers guest correspondence by calling the three binders in turn.
 */
#include "documents/korrespondenz.hpp"

namespace dokumente {

void korrespondenz_einrichten(kern::Kern& A) {
    nachrichten_binden(A);
    sprache_routen_binden(A);
    dokument_mail_binden(A);
}

}  // namespace dokumente
