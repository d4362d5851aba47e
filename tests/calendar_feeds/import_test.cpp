// The portal import on a real database file: the rules of one run as a table of scenarios,
// and a run that fails half-way leaves nothing behind.
#include <gtest/gtest.h>

#include <functional>

#include "calendar_feeds/import.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "tests/calendar_feeds/hilfe.hpp"
#include "tests/hilfe/uhr.hpp"
#include "tests/hilfe/zeilen.hpp"

using ical::FeedEvent;
using micazu::Statistik;

namespace {

// A booking as it stands before the import. The defaults describe a confirmed portal booking
// without a link; uid links it to an event, and entfernt marks one the portal had dropped.
struct Vorher {
    std::string an, ab;
    std::string quelle = "micazu";
    sql::Value uid = nullptr;
    std::string status = "bestaetigt";
    int entfernt = 0;
    std::string gast = "Gast";
};

// The house of the current scenario. It must be set before vorher() or the scenario functions run,
// because they read it.
int64_t hid = 0;

// Each booking gets a guest of its own, so renaming one cannot change another. The note "alt"
// shows later whether the import appended to the notes or left them alone.
int64_t vorher(const Vorher& v) {
    const int64_t gid = kern::ex("INSERT INTO guests(name) VALUES(?)", {v.gast});
    return testhilfe::buchung_mit(hid, gid, v.an, v.ab,
                                  {{"status", v.status},
                                   {"quelle", v.quelle},
                                   {"micazu_uid", v.uid},
                                   {"micazu_entfernt", v.entfernt},
                                   {"notizen", "alt"}});
}

// The booking must exist, as the result is dereferenced directly. The guest's name comes along as
// "gast".
sql::Row buchung(int64_t id) {
    return *kern::q1(
        "SELECT b.*, g.name AS gast FROM bookings b JOIN guests g ON g.id=b.guest_id WHERE b.id=?",
        {id});
}

// Finds bookings the import created itself, whose ids the test cannot know. If several share a
// uid, the lowest id is taken.
sql::Row buchung_mit(const std::string& uid) {
    const auto r = kern::q1("SELECT id FROM bookings WHERE micazu_uid=? ORDER BY id", {uid});
    EXPECT_TRUE(r) << uid;
    return buchung(r ? (*r)["id"].as_int() : 0);
}

// The table name is joined into the text because SQL placeholders can stand for values only.
int64_t anzahl(const std::string& tabelle) {
    return kern::q1("SELECT COUNT(*) FROM " + tabelle)->operator[](0).as_int();
}

// Puts the five counters in the order used by Szenario::zaehler, so one comparison covers them and
// a failure shows all five.
std::string zusammen(const Statistik& s) {
    return std::to_string(s.neu) + " " + std::to_string(s.aktualisiert) + " " +
           std::to_string(s.verknuepft) + " " + std::to_string(s.storniert) + " " +
           std::to_string(s.sperrzeiten);
}

FeedEvent ev(std::string uid, std::string an, std::string ab, std::string titel = "",
             std::string text = "") {
    return {std::move(uid), std::move(an), std::move(ab), std::move(titel), std::move(text)};
}

// One run of the import: anlegen writes the rows, feed is imported, zaehler is compared with the
// result, and pruefen looks at the database afterwards.
struct Szenario {
    const char* was;
    std::function<void()> anlegen;
    std::vector<FeedEvent> feed;
    const char* zaehler;  // neu aktualisiert verknuepft storniert sperrzeiten
    std::function<void()> pruefen;
};

}  // namespace

TEST(PortalImport, Szenarien) {
    testhilfe::Heute heute(2025, 6, 15);
    // The functions below capture these by reference: anlegen stores the ids here and pruefen
    // reads them after the import.
    int64_t a = 0, b = 0, c = 0;
    const Szenario szenarien[] = {
        {"eigene Ereignisse ändern nichts",
         [&] {
             // The feed holds only an event with the uid form of our own export, which the import
             // passes over. The old block still goes, because blocks are rebuilt from the feed on
             // each run, but m1 is not cancelled although it is missing.
             kern::ex("INSERT INTO blocks(house_id, uid) VALUES(?, 'alt')", {hid});
             a = vorher({"2025-07-01", "2025-07-05", "micazu", "m1"});
         },
         {ev("buchung-1@tavelund.invalid", "2025-07-01", "2025-07-05", "Belegt")},
         "0 0 0 0 0",
         [&] {
             EXPECT_EQ(anzahl("blocks"), 0);
             EXPECT_EQ(buchung(a)["status"].str(), "bestaetigt");
             EXPECT_EQ(buchung(a)["micazu_uid"].str(), "m1");
         }},
        {"nur Sperrzeiten: verknüpfte Buchungen bleiben",
         [&] {
             // Both titles mean a blocked period. A feed without a single guest stay is no reason
             // to cancel, so m1 stays confirmed.
             a = vorher({"2025-07-01", "2025-07-05", "micazu", "m1"});
         },
         {ev("s1", "2025-08-01", "2025-08-03", "Owner stay"),
          ev("s2", "2025-09-01", "2025-09-03", "Onderhoud")},
         "0 0 0 0 2",
         [&] {
             EXPECT_EQ(buchung(a)["status"].str(), "bestaetigt");
             const auto s = kern::q("SELECT uid, anreise, abreise, titel FROM blocks ORDER BY id");
             ASSERT_EQ(s.size(), 2u);
             EXPECT_EQ(s[0]["titel"].str() + s[0]["anreise"].str() + s[0]["abreise"].str(),
                       "Owner stay2025-08-012025-08-03");
         }},
        {"leerer Kalender leert die Sperrzeiten",
         [&] { kern::ex("INSERT INTO blocks(house_id, uid) VALUES(?, 'alt')", {hid}); },
         {},
         "0 0 0 0 0",
         [&] { EXPECT_EQ(anzahl("blocks"), 0); }},
        {"ignorierte UID",
         [&] { kern::ex("INSERT INTO micazu_ignore(house_id, uid) VALUES(?, 'weg')", {hid}); },
         {ev("weg", "2025-07-01", "2025-07-05", "Jan"),
          ev("weg", "2025-08-01", "2025-08-02", "Blocked")},
         "0 0 0 0 0",
         [&] { EXPECT_EQ(anzahl("bookings") + anzahl("blocks"), 0); }},
        {"verknüpftes Ereignis wird Sperrzeit",
         [&] {
             // Both linked events now carry titles of blocked periods. The guest stay n1 is in the
             // feed so that missing bookings are cancelled at all. The counters are one new
             // booking, one cancelled and two blocks; loosening the link of m2 is not counted.
             a = vorher({"2025-07-01", "2025-07-05", "micazu", "m1"});
             b = vorher({"2025-08-01", "2025-08-05", "manuell", "m2"});
         },
         {ev("m1", "2025-07-01", "2025-07-05", "Blocked"),
          ev("m2", "2025-08-01", "2025-08-05", "Eigen gebruik"),
          ev("n1", "2025-10-01", "2025-10-05", "Anna")},
         "1 0 0 1 2",
         [&] {
             const auto x = buchung(a);
             // A cancelled portal booking keeps its uid and gets the removed mark, so the import
             // can recognise it if the event comes back.
             EXPECT_EQ(x["status"].str(), "storniert");
             EXPECT_EQ(x["micazu_entfernt"].as_int(), 1);
             EXPECT_EQ(x["micazu_uid"].str(), "m1");
             EXPECT_EQ(x["notizen"].str(),
                       "alt\n15.06.2025: bei Micazu nicht mehr vorhanden → storniert.");
             // A booking entered by hand only loses its link; status and notes stay as they were.
             const auto y = buchung(b);
             EXPECT_EQ(y["status"].str(), "bestaetigt");
             EXPECT_TRUE(y["micazu_uid"].is_null());
             EXPECT_EQ(y["notizen"].str(), "alt");
         }},
        {"verschoben: nur Portalbuchungen folgen, Platzhalter werden umbenannt",
         [&] {
             // Guests whose name begins with the placeholder are renamed, in any letter case, as
             // the name of the second booking shows. The first booking comes from the portal and
             // also moves by a day, and it alone is counted as updated.
             a = vorher({"2025-07-01", "2025-07-05", "micazu", "d1", "bestaetigt", 0,
                         "Micazu-Gast 01.07.2025"});
             b = vorher(
                 {"2025-08-01", "2025-08-05", "manuell", "d2", "bestaetigt", 0, "micazu-gast x"});
             c = vorher(
                 {"2025-09-01", "2025-09-05", "micazu", "d3", "bestaetigt", 0, "Karl Meier"});
         },
         {ev("d1", "2025-07-02", "2025-07-06", "Booking: Jan Smit"),
          ev("d2", "2025-08-02", "2025-08-06", "Eva Ek"),
          ev("d3", "2025-09-01", "2025-09-05", "Booking 9 by Piet")},
         "0 1 0 0 0",
         [&] {
             const auto x = buchung(a), y = buchung(b), z = buchung(c);
             EXPECT_EQ(x["anreise"].str() + x["abreise"].str() + x["gast"].str(),
                       "2025-07-022025-07-06Jan Smit");
             // The manual booking keeps its own dates although the event moved, but its
             // placeholder guest still gets the real name.
             EXPECT_EQ(y["anreise"].str() + y["abreise"].str() + y["gast"].str(),
                       "2025-08-012025-08-05Eva Ek");
             // A real name is kept even when the title suggests another one.
             EXPECT_EQ(z["gast"].str(), "Karl Meier");
         }},
        {"wieder im Kalender und verschoben: eine Änderung",
         [&] {
             // The booking was cancelled because its event had disappeared. Now that w1 is back,
             // it is confirmed again, takes the new dates and loses the mark, and this counts as
             // one update, not two.
             a = vorher({"2025-07-01", "2025-07-05", "micazu", "w1", "storniert", 1});
         },
         {ev("w1", "2025-07-03", "2025-07-07")},
         "0 1 0 0 0",
         [&] {
             const auto x = buchung(a);
             EXPECT_EQ(x["status"].str() + x["anreise"].str() + x["abreise"].str(),
                       "bestaetigt2025-07-032025-07-07");
             EXPECT_EQ(x["micazu_entfernt"].as_int(), 0);
         }},
        {"doppelte UID: die zweite verschiebt die erste",
         [] {},
         {ev("x1", "2025-07-01", "2025-07-05"), ev("x1", "2025-07-10", "2025-07-12")},
         "1 1 0 0 0",
         [&] {
             // The first event creates the booking and the second finds it by its uid and moves
             // it, hence one new and one updated.
             EXPECT_EQ(anzahl("bookings"), 1);
             EXPECT_EQ(buchung_mit("x1")["anreise"].str(), "2025-07-10");
         }},
        {"Vergangenes: neu angelegt, abgereiste nie storniert, laufende schon",
         [&] {
             // With today at 15 June, a departure on the 14th is over and stays untouched although
             // its event is missing. A departure on the 15th itself still counts as running and is
             // cancelled. The past stay p1 is created all the same.
             a = vorher({"2025-06-01", "2025-06-14", "micazu", "alt1"});
             b = vorher({"2025-06-10", "2025-06-15", "micazu", "laeuft"});
         },
         {ev("p1", "2025-01-01", "2025-01-05", "Reserved")},
         "1 0 0 1 0",
         [&] {
             EXPECT_EQ(buchung(a)["status"].str(), "bestaetigt");
             EXPECT_EQ(buchung(a)["micazu_uid"].str(), "alt1");
             EXPECT_EQ(buchung(b)["status"].str(), "storniert");
         }},
        {"gleiche Daten: nur freie, nicht stornierte Buchungen werden verknüpft",
         [&] {
             // Events without a known uid look for a booking with the same dates. The first is
             // cancelled and the second already belongs to zz, so e1 and e2 create new bookings.
             // The third is free and gets linked, which makes two new and one linked.
             a = vorher({"2025-07-01", "2025-07-05", "manuell", nullptr, "storniert"});
             b = vorher({"2025-08-01", "2025-08-05", "manuell", "zz"});
             c = vorher({"2025-09-01", "2025-09-05", "excel", nullptr, "angebot"});
         },
         {ev("e1", "2025-07-01", "2025-07-05"), ev("e2", "2025-08-01", "2025-08-05"),
          ev("zz", "2025-08-01", "2025-08-05"), ev("e3", "2025-09-01", "2025-09-05", "Jan")},
         "2 0 1 0 0",
         [&] {
             EXPECT_TRUE(buchung(a)["micazu_uid"].is_null());
             EXPECT_EQ(buchung(b)["micazu_uid"].str(), "zz");
             const auto z = buchung(c);
             // Linking only adds the uid: the status, the source and the guest's name stay as they
             // were.
             EXPECT_EQ(
                 z["micazu_uid"].str() + z["status"].str() + z["quelle"].str() + z["gast"].str(),
                 "e3angebotexcelGast");
         }},
        {"neue Buchung: Platzhaltergast, Notizen, Hauspreise",
         [] {},
         {ev("n1", "2025-07-01", "2025-07-08", "",
             "Mail jan@example.nl, Tel +31 6 12345678 " + std::string(600, 'x'))},
         "1 0 0 0 0",
         [&] {
             const auto x = buchung_mit("n1");
             EXPECT_EQ(x["gast"].str(), "Micazu-Gast 01.07.2025");
             // The description is cut at 500 characters. The text before the x's is 40 long, so
             // 460 of the 600 x's remain.
             EXPECT_EQ(
                 x["notizen"].str(),
                 "Automatisch aus Micazu übernommen.\nMicazu-Beschreibung: Mail jan@example.nl, "
                 "Tel +31 6 12345678 " +
                     std::string(500 - 40, 'x') +
                     "\nPreise = Standardpreise des Hauses, bitte prüfen.");
             EXPECT_EQ(x["erstellt"].str(), "2025-06-15T12:00:00");
             // Two adults and no children give 2 * 10 + 0 = 20.
             EXPECT_EQ(x["erwachsene"].as_int() * 10 + x["kinder"].as_int(), 20);
             EXPECT_EQ(x["preis_nacht"].as_double(), 100.0);
             // The house has no kurtaxe, and the booking must keep that as NULL and not turn it
             // into 0.
             EXPECT_TRUE(x["kurtaxe"].is_null());
             EXPECT_EQ(x["strom_preis"].as_double(), 0.5);
             EXPECT_EQ(x["quelle"].str() + x["status"].str(), "micazubestaetigt");
             EXPECT_EQ(x["preismodell"].as_int(), 1);
             EXPECT_EQ(x["anzahlung"].as_double(), 400.0);
             // Seven nights are too few for the long-stay rate.
             EXPECT_TRUE(x["tagespauschale"].is_null());
             // E-mail and phone are picked out of the description. The country stays empty, and
             // the language comes from the setting.
             const auto g = *kern::q1("SELECT * FROM guests WHERE id=?", {x["guest_id"]});
             EXPECT_EQ(g["email"].str() + "|" + g["telefon"].str() + "|" + g["land"].str() + "|" +
                           g["sprache"].str(),
                       "jan@example.nl|+31 6 12345678||nl");
             EXPECT_EQ(g["notizen"].str(),
                       "Aus Micazu-Kalender angelegt – Kontaktdaten bitte ergänzen.");
         }},
        {"Titel in der Notiz, gewöhnliche Anzahlung, Langzeitsatz",
         [] {
             // These replace the values the loop below has just set, for this scenario only.
             kern::einstellung_setzen("anzahlung_modus", "prozent");
             kern::einstellung_setzen("micazu_sprache", "");
         },
         {ev("l1", "2025-07-01", "2025-07-31", "Boeking 7 door Jan de Vries"),
          ev("l2", "2025-09-01", "2025-09-28", "Booking: Eva")},
         "2 0 0 0 0",
         [&] {
             const auto x = buchung_mit("l1"), y = buchung_mit("l2");
             EXPECT_EQ(x["gast"].str(), "Jan de Vries");
             // The title is quoted in the note when there is one, and without a description the
             // line for it is missing.
             EXPECT_EQ(
                 x["notizen"].str(),
                 "Automatisch aus Micazu übernommen. Titel bei Micazu: „Boeking 7 door Jan de "
                 "Vries“.\nPreise = Standardpreise des Hauses, bitte prüfen.");
             EXPECT_EQ(x["anzahlung"].as_double(), 0.0);
             // The 30.0 is the house's langzeit_preis, not the number of nights, which is also 30
             // here.
             EXPECT_EQ(x["tagespauschale"].as_double(), 30.0);  // 30 nights
             EXPECT_TRUE(y["tagespauschale"].is_null());        // 27 nights: none below 28
             const auto g = *kern::q1("SELECT sprache FROM guests WHERE id=?", {x["guest_id"]});
             // An empty language setting falls back to "nl".
             EXPECT_EQ(g["sprache"].str(), "nl");
         }},
    };
    for (const Szenario& s : szenarien) {
        SCOPED_TRACE(s.was);
        // Each scenario starts from empty tables. The two settings are written again each time
        // because leeren() leaves them alone and a scenario may change them.
        kalender_test::leeren();
        kern::einstellung_setzen("anzahlung_modus", "nebenkosten");
        kern::einstellung_setzen("micazu_sprache", "nl");
        // last_sync starts as "nie", so the check after the run shows that the import really set
        // it. The NULL for kurtaxe is needed by the scenario that copies the house prices.
        hid = kern::ex(
            "INSERT INTO houses(name, preis_nacht, endreinigung, kurtaxe, strom_preis, "
            "wasser_preis, langzeit_preis, last_sync) VALUES('Haus', 100, 50, NULL, 0.5, 5, 30, "
            "'nie')");
        // The order matters: the house must exist before anlegen refers to it, and its row is read
        // after anlegen, just before the import.
        s.anlegen();
        const auto h = *kern::q1("SELECT * FROM houses WHERE id=?", {hid});
        EXPECT_EQ(zusammen(micazu::import_events(h, s.feed)), s.zaehler);
        s.pruefen();
        // The time of the run is stored in each scenario, also when the feed was empty or changed
        // nothing.
        EXPECT_EQ(kern::q1("SELECT last_sync FROM houses WHERE id=?", {hid})->operator[](0).str(),
                  "15.06.2025 12:00");
    }
}

// A failure half-way (here a trigger refuses one guest) leaves the house exactly as before.
TEST(PortalImport, FehlerRolltAllesZurueck) {
    testhilfe::Heute heute(2025, 6, 15);
    kalender_test::leeren();
    hid = kalender_test::haus("Haus");
    // Differs from the time this run would store, so a changed value would be noticed.
    kern::ex("UPDATE houses SET last_sync='01.06.2025 10:00' WHERE id=?", {hid});
    kern::ex("INSERT INTO blocks(house_id, uid, titel) VALUES(?, 'b0', 'alt')", {hid});
    const int64_t a = vorher({"2025-07-01", "2025-07-05", "micazu", "m1"});
    // RAISE(ABORT) makes the insert of this one guest fail with an SQL error. The guest is in the
    // last event, so a block and a booking come before it in the feed.
    kern::ex(
        "CREATE TRIGGER halt BEFORE INSERT ON guests WHEN NEW.name='Stopp' "
        "BEGIN SELECT RAISE(ABORT, 'Gast abgelehnt'); END");
    const auto h = *kern::q1("SELECT * FROM houses WHERE id=?", {hid});
    EXPECT_THROW(micazu::import_events(h, {ev("b1", "2025-08-01", "2025-08-02", "Blocked"),
                                           ev("n1", "2025-09-01", "2025-09-05", "Booking: Anna"),
                                           ev("n2", "2025-10-01", "2025-10-05", "Booking: Stopp")}),
                 sql::Error);
    // The database is shared with the other tests, so the trigger has to go. The check above is an
    // EXPECT, which lets the test carry on to this line even when it fails.
    kern::ex("DROP TRIGGER halt");
    // group_concat joins the uids of all blocks, so exactly "b0" means the old block is back and
    // b1 is not there.
    EXPECT_EQ(kern::q1("SELECT group_concat(uid) FROM blocks")->operator[](0).str(), "b0");
    // Only the booking from before the run is left; the one for Anna was rolled back together with
    // her guest row.
    EXPECT_EQ(anzahl("bookings"), 1);
    EXPECT_EQ(anzahl("guests"), 1);
    EXPECT_EQ(buchung(a)["status"].str(), "bestaetigt");
    EXPECT_EQ(kern::q1("SELECT last_sync FROM houses")->operator[](0).str(), "01.06.2025 10:00");
}
