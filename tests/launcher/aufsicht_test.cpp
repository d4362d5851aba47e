/*
 * Runs starter::pruefen over a table of snapshots and checks which reason to end it reports and
 * whether it gives up the program window. No real time passes: each snapshot carries its own clock
 * values, so limits can be tested exactly.
 */
#include <gtest/gtest.h>

#include "launcher/starter.hpp"

namespace {

struct Fall {
    const char* name;
    starter::Beobachtung b;
    const char* grund;
    bool aufgeben;
};

// Start time and silence limit are fixed at 1000 and 150, so jetzt = 1008 means eight seconds
// after the start.
starter::Beobachtung mit(bool ende, bool da, bool beendet, double jetzt, double zuletzt) {
    starter::Beobachtung b;
    b.ende = ende;
    b.fenster_da = da;
    b.fenster_beendet = beendet;
    b.t0 = 1000;
    b.jetzt = jetzt;
    b.zuletzt = zuletzt;
    b.ohne_fenster_ende = 150;
    return b;
}

TEST(Aufsicht, EndeGruendeInDerVorgeschriebenenReihenfolge) {
    // Both limits are exclusive: 1300 - 1150 = 150 continues, while 1300 - 1149.9 ends the run. A
    // zuletzt of 0 means no sign of life yet, and then 300 s since the start apply instead.
    const Fall faelle[] = {
        {"ende gewinnt", mit(true, true, true, 2000, 1990), "Beenden im Menü", false},
        {"fenster zu nach gnade", mit(false, true, true, 1008.01, 0), "Programmfenster geschlossen",
         false},
        {"fenster zu genau 8 s", mit(false, true, true, 1008, 0), "", true},
        {"fenster sofort zu, lebenszeichen alt", mit(false, true, true, 1005, 800),
         "kein Programmfenster mehr offen", true},
        {"fenster offen, still zu lange", mit(false, true, false, 1300, 1149.9),
         "kein Programmfenster mehr offen", false},
        {"still genau die grenze", mit(false, false, false, 1300, 1150), "", false},
        {"nie ein lebenszeichen, 300 s", mit(false, false, false, 1300, 0), "", false},
        {"nie ein lebenszeichen, mehr als 300 s", mit(false, false, false, 1300.5, 0),
         "kein Programmfenster geöffnet", false},
        {"ein lebenszeichen schaltet die 300 s ab", mit(false, false, false, 5000, 4900), "",
         false},
        {"fenster offen, frisch", mit(false, true, false, 1010, 1009), "", false},
    };
    for (const Fall& f : faelle) {
        const starter::Schritt s = starter::pruefen(f.b);
        EXPECT_EQ(s.grund, f.grund) << f.name;
        EXPECT_EQ(s.fenster_aufgeben, f.aufgeben) << f.name;
    }
}

}  // namespace
