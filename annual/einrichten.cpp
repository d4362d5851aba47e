/*
 * Connects the request handler for the annual PDF to the application.
 */
#include "annual/einrichten.hpp"

#include "annual/download.hpp"
#include "core/kern.hpp"

namespace jahresuebersicht {

void einrichten(kern::Kern& A) {
    A.app.bind("jahresuebersicht_pdf", jahresuebersicht_pdf);
}

}  // namespace jahresuebersicht
