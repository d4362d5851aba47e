/*
 * Decides from one set of observations whether the program should end and why. It keeps no state
 * of its own: the reason and the request to give up the window go back in the returned step, and
 * the checks run in order of priority.
 */
#include "launcher/starter.hpp"

namespace starter {

namespace {
constexpr double FENSTER_GNADE = 8;
constexpr double ERSTES_LEBENSZEICHEN = 300;
}  // namespace

Schritt pruefen(const Beobachtung& b) {
    Schritt s;
    if (b.ende) {
        s.grund = "Beenden im Menü";
        return s;
    }
    // With t0 at 100, a window that has ended by 105 is merely given up, and the checks below
    // still run; at 109 the grace of 8 is over and its end counts as closing the program. A
    // difference of exactly 8 is still within the grace.
    if (b.fenster_da && b.fenster_beendet) {
        if (b.jetzt - b.t0 > FENSTER_GNADE) {
            s.grund = "Programmfenster geschlossen";
            return s;
        }
        s.fenster_aufgeben = true;
    }
    // A zuletzt of 0 means no sign of life has arrived yet, so the waiting time runs from t0 with
    // its own, fixed limit. After the first sign, the limit given in the observation applies,
    // counted from the latest one.
    if (b.zuletzt != 0) {
        if (b.jetzt - b.zuletzt > b.ohne_fenster_ende) s.grund = "kein Programmfenster mehr offen";
    } else if (b.jetzt - b.t0 > ERSTES_LEBENSZEICHEN) {
        s.grund = "kein Programmfenster geöffnet";
    }
    return s;
}

}  // namespace starter
