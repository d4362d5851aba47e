/*
 * Ties four endpoint names on the application in `A` to the zaehler and kaution functions of the
 * same name, without calling them.
 */
#include "pricing/einrichten.hpp"

#include "core/kern.hpp"
#include "pricing/kaution_routen.hpp"
#include "pricing/zaehler.hpp"

namespace preise {

void einrichten(kern::Kern& A) {
    A.app.bind("zaehler_seite", zaehler::zaehler_seite);
    A.app.bind("zaehler_speichern", zaehler::zaehler_speichern);
    A.app.bind("kaution_erhoehen", kaution::kaution_erhoehen);
    A.app.bind("kautionen_neu_berechnen", kaution::kautionen_neu_berechnen);
}

}  // namespace preise
