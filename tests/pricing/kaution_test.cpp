// The automatic security deposit: amount from the house average with buffer, rounding step
// and minimum; when a booking may still be adjusted; the adjustment and its note line.
#include <gtest/gtest.h>

#include "core/einstellungen.hpp"
#include "pricing/kaution.hpp"
#include "tests/pricing/aufenthalte.hpp"
#include "tests/pricing/hilfe.hpp"

using aufenthalte::Stay;

namespace {

// Three stays of 1 night for 1 person costing `je` each: the house average is `je`.
long long haus_mit_schnitt(double je) {
    // Only the stays added below can shape the average, since the house is new.
    const long long h = aufenthalte::haus();
    // With `je` 0 no stay is entered at all, which tests a house without any metered history
    // rather than one whose average is 0.
    for (int i = 0; i < 3 && je != 0; ++i) {
        Stay s{h, "2023-05-01", "2023-05-02"};
        // One adult for one night is one person-night, so `je` units at 1.00 with no water cost
        // make exactly `je` per person-night.
        s.strom = {0, je, 1.0};
        s.wasser = {0, 0, 0};
        aufenthalte::anlegen(s);
    }
    return h;
}

}  // namespace

TEST(Kaution, BetragAusSchnittPufferRundungUndMindestbetrag) {
    struct Fall {
        double je;
        long gaeste, tage;
        // The lists refer to arrays that live as long as `faelle` because the table is initialised
        // with braces. Copying the cases into a container such as std::vector would leave these
        // lists dangling.
        std::initializer_list<std::pair<std::string, std::string>> einstellungen;
        double erwartet, mit_puffer, betrag;
    };
    // The seeded settings add 20 %, round up to a step of 50 and apply a minimum of 400. For 6.00
    // × 6 × 14 = 504 that gives 604.80, then 650; for 84 it gives 100.80, then 150, lifted to 400.
    // A step of 0 rounds up to whole euros, hence 605. The minimum itself is not rounded, so
    // "250,5" with its decimal comma stays 250.50, and an empty step counts as 50.
    const Fall faelle[] = {
        {3.00, 4, 7, {}, 84.0, 100.8, 400.0},
        {6.00, 6, 14, {}, 504.0, 604.8, 650.0},
        {12.50, 4, 10, {}, 500.0, 600.0, 600.0},  // an exact multiple stays
        {2.50, 0, 7, {}, 17.5, 21.0, 400.0},      // no persons count as one
        {0.0, 4, 7, {}, 0.0, 0.0, 400.0},         // no metered stays: the minimum
        {0.0, 4, 7, {{"kaution_min", "250,5"}}, 0.0, 0.0, 250.5},
        {6.00, 6, 14, {{"kaution_runden", "0"}}, 504.0, 604.8, 605.0},
        {3.00, 4, 7, {{"kaution_min", "0"}}, 84.0, 100.8, 150.0},
        {3.00, 4, 7, {{"kaution_min", "0"}, {"kaution_puffer", "0"}}, 84.0, 84.0, 100.0},
        {6.00, 6, 14, {{"kaution_puffer", "10,5"}}, 504.0, 556.92, 600.0},
        {6.00, 6, 14, {{"kaution_min", "viel"}, {"kaution_runden", ""}}, 504.0, 604.8, 650.0},
        {6.00, 6, -3, {}, 0.0, 0.0, 400.0},  // negative nights count as none
    };
    aufenthalte::Datenbank db;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(testing::Message() << f.je << " € × " << f.gaeste << " × " << f.tage);
        db.leeren();
        const long long h = haus_mit_schnitt(f.je);
        // These settings are handed over by pointer and never written to the database, which keeps
        // its seeded values.
        const auto s = preistest::einstellungen(f.einstellungen);
        const auto [betrag, info] = kaution::kaution_berechnen(h, f.gaeste, f.tage, &s);
        EXPECT_DOUBLE_EQ(betrag, f.betrag);
        EXPECT_DOUBLE_EQ(info.betrag, f.betrag);
        EXPECT_DOUBLE_EQ(info.erwartet, f.erwartet);
        EXPECT_DOUBLE_EQ(info.mit_puffer, f.mit_puffer);
        // Counts the stays behind the average: the three from the helper, or none.
        EXPECT_EQ(info.n, f.je == 0 ? 0 : 3);
    }
}

TEST(Kaution, InfoSatzUndFrischGeleseneEinstellungen) {
    aufenthalte::Datenbank db;
    const long long h = haus_mit_schnitt(6.0);
    kern::einstellung_setzen("kaution_puffer", "25");
    // Passing empty settings must make the calculation read the stored ones. The buffer of 25 set
    // just above proves it: 504 × 1.25 = 630, where the seeded 20 would give 604.80.
    const kern::Einstellungen leer;
    const auto [betrag, info] = kaution::kaution_berechnen(h, 6, 14, &leer);
    EXPECT_EQ(betrag, 650.0);
    // Compared as one string, so key order and the form of the numbers (6.0 but 3) are fixed too.
    EXPECT_EQ(kaution::to_json(info).dump(),
              R"({"je":6.0,"n":3,"gaeste":6,"tage":14,"erwartet":504.0,"puffer":25.0,)"
              R"("mit_puffer":630.0,"mindest":400.0,"runden":50.0,"betrag":650.0})");
}

TEST(Kaution, AnpassbarNurOffeneKuenftigeAufenthalte) {
    // Has to stay alive to the end of the test, as "today" is pinned only while the object exists.
    aufenthalte::Heute heute(2025, 3, 10);
    struct Fall {
        const char* name;
        const char* sql;  // applied to the booking (?)
        bool anpassbar;
    };
    // Each case changes one thing on a confirmed stay that is still running. The day of departure
    // itself still counts as open, and a part payment blocks the adjustment only if it went to the
    // deposit, not to the rest.
    const Fall faelle[] = {
        {"offen, Abreise heute", "UPDATE bookings SET abreise='2025-03-10' WHERE id=?", true},
        {"Abreise gestern", "UPDATE bookings SET abreise='2025-03-09' WHERE id=?", false},
        {"storniert", "UPDATE bookings SET status='storniert' WHERE id=?", false},
        {"als bezahlt markiert", "UPDATE bookings SET anzahlung_bezahlt='2025-01-02' WHERE id=?",
         false},
        {"von Hand gesetzt", "UPDATE bookings SET kaution_manuell=1 WHERE id=?", false},
        {"Teilzahlung auf die Kaution",
         "INSERT INTO teilzahlungen(booking_id, art, datum, betrag) VALUES(?, 'anzahlung', "
         "'2025-01-02', 100)",
         false},
        {"Teilzahlung auf den Rest",
         "INSERT INTO teilzahlungen(booking_id, art, datum, betrag) VALUES(?, 'rest', "
         "'2025-01-02', 100)",
         true},
    };
    aufenthalte::Datenbank db;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        db.leeren();
        const long long bid =
            aufenthalte::anlegen({aufenthalte::haus(), "2025-03-01", "2025-03-20"});
        // Every statement has a single placeholder for the booking id, so updates and inserts can
        // share this call.
        kern::ex(f.sql, {bid});
        // The row is read again after the statement, since the function judges the values in the
        // row it is given.
        EXPECT_EQ(kaution::kaution_anpassbar(aufenthalte::buchung(bid)), f.anpassbar);
    }
}

TEST(Kaution, AktualisierenSchreibtBetragUndNotizzeile) {
    aufenthalte::Heute heute(2025, 3, 10);
    struct Fall {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> einstellungen;
        // NULL means that no deposit was ever set; the note then shows the old amount as 0,00.
        sql::Value anzahlung;
        const char* notizen;
        const char* grund;
        bool geaendert;
        double neu;
        const char* notiz_danach;
    };
    // A change below one cent (700 to 700.004) is left alone, one of five cents is written.
    // Existing note text is trimmed and kept above the new line, and an empty reason drops the
    // brackets. The adjustment is off with kaution_auto "0" and in the mode "kaution", but an
    // empty mode still allows it.
    const Fall faelle[] = {
        {"leere Notiz",
         {},
         nullptr,
         "",
         "berechnet",
         true,
         650.0,
         "10.03.2025: Kaution/Vorauszahlung automatisch 0,00\u00a0€ → 650,00\u00a0€ (berechnet)."},
        {"Notiz behält ihren Text",
         {},
         400.0,
         "  Anruf am Montag",
         "",
         true,
         650.0,
         "Anruf am Montag\n10.03.2025: Kaution/Vorauszahlung automatisch 400,00\u00a0€ → "
         "650,00\u00a0€."},
        {"unter einem Cent", {{"kaution_min", "700.004"}}, 700.0, "x", "", false, 700.0, "x"},
        {"fünf Cent",
         {{"kaution_min", "700.05"}},
         700.0,
         "",
         "",
         true,
         700.05,
         "10.03.2025: Kaution/Vorauszahlung automatisch 700,00\u00a0€ → 700,05\u00a0€."},
        {"Automatik aus", {{"kaution_auto", "0"}}, 400.0, "", "", false, 400.0, ""},
        {"Kautionsmodus", {{"anzahlung_modus", "kaution"}}, 400.0, "", "", false, 400.0, ""},
        {"Vorauszahlungsmodus leer",
         {{"anzahlung_modus", ""}},
         400.0,
         "",
         "",
         true,
         650.0,
         "10.03.2025: Kaution/Vorauszahlung automatisch 400,00\u00a0€ → 650,00\u00a0€."},
    };
    aufenthalte::Datenbank db;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        db.leeren();
        // Must follow leeren(), which deletes the settings and seeds them again.
        for (const auto& [k, v] : f.einstellungen) kern::einstellung_setzen(k, v);
        const long long h = haus_mit_schnitt(6.0);
        Stay s{h, "2025-03-06", "2025-03-20", 4, 2};  // 6 persons, 14 nights: 650 €
        const long long bid = aufenthalte::anlegen(s);
        // Set by SQL because anlegen() has no field for the deposit or the notes.
        kern::ex("UPDATE bookings SET anzahlung=?, notizen=? WHERE id=?",
                 {f.anzahlung, f.notizen, bid});
        const auto r = kaution::kaution_aktualisieren(bid, f.grund);
        ASSERT_EQ(r.has_value(), f.geaendert);
        const sql::Row b = aufenthalte::buchung(bid);
        if (r) {
            // The pair holds the old amount first and the new one second.
            EXPECT_EQ(r->first, f.anzahlung.as_double());
            EXPECT_EQ(r->second, f.neu);
        }
        // Without a change the stored deposit must be the same as before, and the notes must not
        // gain a line.
        EXPECT_DOUBLE_EQ(b["anzahlung"].as_double(), f.geaendert ? f.neu : f.anzahlung.as_double());
        EXPECT_EQ(b["notizen"].str(), f.notiz_danach);
    }
    // An id without a booking gives an empty result instead of an error.
    EXPECT_FALSE(kaution::kaution_aktualisieren(999));
}

TEST(Kaution, AlleAnpassenInAnreisefolge) {
    aufenthalte::Heute heute(2025, 3, 10);
    aufenthalte::Datenbank db;
    const long long h = haus_mit_schnitt(6.0);
    // 6 persons × 14 nights × 6.00 = 504, which ends at 650 after buffer and rounding.
    Stay spaet{h, "2025-08-01", "2025-08-15", 6, 0};
    spaet.gast = "Booking 123 door Jan de Vries";
    Stay frueh{h, "2025-04-01", "2025-04-08", 2, 0};  // 84 € expected: the minimum
    frueh.gast = "Anna";
    // Copied once the guest is set, so it differs from the early stay in its status alone.
    Stay storniert = frueh;
    storniert.status = "storniert";
    // Left on 08.02., before the pinned 10.03., so it must not be touched.
    Stay vorbei{h, "2025-02-01", "2025-02-08", 2, 0};
    // The later arrival is entered first and gets the lower id; the order of the result therefore
    // shows sorting by arrival and not by id.
    const long long a = aufenthalte::anlegen(spaet), b = aufenthalte::anlegen(frueh);
    aufenthalte::anlegen(storniert);
    aufenthalte::anlegen(vorbei);
    const auto liste = kaution::kautionen_anpassen();
    ASSERT_EQ(liste.size(), 2u);
    EXPECT_EQ(liste[0].id, b);
    EXPECT_EQ(liste[0].gast, "Anna");
    EXPECT_EQ(liste[0].neu, 400.0);
    EXPECT_EQ(liste[1].id, a);
    // The list gives the bare guest name, without the booking text up to "door" that stands before
    // it in the stored name.
    EXPECT_EQ(liste[1].gast, "Jan de Vries");
    EXPECT_EQ(liste[1].alt, 0.0);
    EXPECT_EQ(liste[1].neu, 650.0);
    // No reason is passed in by the caller; the bulk run writes this one into the note itself.
    EXPECT_NE(aufenthalte::buchung(a)["notizen"].str().find("(Neuberechnung)."), std::string::npos);
    // The first run has stored the new amounts, so a second one finds no difference and adds no
    // further notes.
    EXPECT_TRUE(kaution::kautionen_anpassen().empty());  // nothing left to change
}
