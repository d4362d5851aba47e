#include "core/kern.hpp"
#include "statistics/nk_statistik.hpp"

namespace nk_statistik {

void einrichten(kern::Kern& A) {
    A.app.bind("nk_statistik_seite", nk_statistik_seite);
    A.app.bind("nk_statistik_pdf", nk_statistik_pdf);
}

}  // namespace nk_statistik
