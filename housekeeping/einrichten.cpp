#include "housekeeping/einrichten.hpp"

#include "housekeeping/routen.hpp"

namespace housekeeping {

void einrichten(kern::Kern& A) {
    A.app.bind("housekeeping_seite", housekeeping_seite);
    A.app.bind("housekeeping_pdf", housekeeping_pdf);
    A.app.bind("housekeeping_flug", housekeeping_flug);
}

}  // namespace housekeeping
