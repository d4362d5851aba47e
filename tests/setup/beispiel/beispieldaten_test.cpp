// Sample data on a pinned day: the guard, both modes on none, one and three houses, the
// dates, the documents in plan order, messages that stay inside, and the same rows twice.
#include "setup/beispieldaten.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/datenbank.hpp"
#include "core/fehler.hpp"
#include "core/kern.hpp"
#include "documents/wasserzeichen.hpp"
#include "lib/platform/read_file.hpp"
#include "lib/web/app.hpp"
#include "tests/hilfe/zeilen.hpp"
#include "tests/setup/beispiel/umgebung.hpp"

using namespace beispiel_test;
namespace fs = std::filesystem;

namespace {

// Returns "(fehlt)" for a missing key, so that it cannot pass for a setting stored as empty.
std::string wert(const std::string& k) {
    const auto r = kern::q1("SELECT value FROM settings WHERE key=?", {k});
    return r ? (*r)[0].str() : "(fehlt)";
}

void setzen(const std::string& k, const std::string& v) {
    kern::ex("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)", {k, v});
}

// Price, fees, feed link and colour differ from those of the sample houses, so a test can see
// which columns a run replaced and which it left. Returns the id of the new row.
int64_t haus(const std::string& name) {
    return kern::ex(
        "INSERT INTO houses(name, preis_nacht, endreinigung, strom_preis, wasser_preis, "
        "kurtaxe, ical_import_url, farbe) VALUES(?, 120, 60, 0.4, 5, 2.5, 'https://portal/x.ics', "
        "'#123456')",
        {name});
}

// Pictures are filed under the house id, not the name, so renaming a house does not affect this
// check.
bool bild_da(int64_t hid) {
    return fs::exists(dokumente::wz_dir() / ("haus_" + std::to_string(hid) + ".jpg"));
}

// Everything the generator writes, for comparing whole states.
std::string bestand() {
    return zeilen("SELECT * FROM settings ORDER BY key") + zeilen("SELECT * FROM houses") +
           zeilen("SELECT * FROM guests") + zeilen("SELECT * FROM bookings") +
           zeilen("SELECT * FROM positionen") + zeilen("SELECT * FROM documents");
}

}  // namespace

// One existing booking is enough to refuse the run, whether it is confirmed, cancelled or from
// another source, and in both modes.
TEST(Beispieldaten, JedeBuchungSperrt) {
    struct Fall {
        const char* status;
        const char* quelle;
        bool nur_buchungen;
    };
    for (const Fall f : {Fall{"bestaetigt", "manuell", false}, Fall{"storniert", "manuell", true},
                         Fall{"storniert", "manuell", false}, Fall{"bestaetigt", "micazu", true}}) {
        SCOPED_TRACE(std::string(f.status) + " " + f.quelle);
        leeren();
        const int64_t h = haus("Strandhaus");
        const int64_t g = kern::ex("INSERT INTO guests(name) VALUES('Gast')");
        testhilfe::buchung_mit(h, g, "2025-02-01", "2025-02-08",
                               {{"status", f.status}, {"quelle", f.quelle}});
        const std::string vorher = bestand();
        EXPECT_FALSE(beispieldaten::anlegen(A(), f.nur_buchungen));
        EXPECT_EQ(bestand(), vorher);
        // The refusal must come before any picture is drawn: not even the folder may exist.
        EXPECT_FALSE(fs::exists(dokumente::wz_dir()));
    }
}

TEST(Beispieldaten, VolleFassungMachtDieErstenZweiHaeuserZuBeispielhaeusern) {
    struct Fall {
        int vorhanden;
        const char* haeuser;  // id|name|preis_nacht|endreinigung|strom|wasser|kurtaxe|ical|farbe
    };
    // A house that was already there takes over name, prices and fees of the sample and loses its
    // feed link, but keeps its kurtaxe 2.5 and its colour. A house created by the run has 0 and an
    // empty colour instead. The third house stays as it was.
    const Fall faelle[] = {
        {0,
         "1|Villa Sonnenschein|95|90|0.55|8|0||\n"
         "2|Casa Palmera|80|75|0.55|8|0||\n"},
        {1,
         "1|Villa Sonnenschein|95|90|0.55|8|2.5||#123456\n"
         "2|Casa Palmera|80|75|0.55|8|0||\n"},
        {3,
         "1|Villa Sonnenschein|95|90|0.55|8|2.5||#123456\n"
         "2|Casa Palmera|80|75|0.55|8|2.5||#123456\n"
         "3|Alt 3|120|60|0.4|5|2.5|https://portal/x.ics|#123456\n"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.vorhanden);
        leeren();
        setzen("einrichtung_fertig", "");
        setzen("smtp_passwort", "geheim");
        for (int i = 1; i <= f.vorhanden; ++i) haus("Alt " + std::to_string(i));

        ASSERT_TRUE(beispieldaten::anlegen(A()));
        EXPECT_EQ(zeilen("SELECT id, name, preis_nacht, endreinigung, strom_preis, wasser_preis, "
                         "kurtaxe, ical_import_url, farbe FROM houses ORDER BY id"),
                  f.haeuser);
        // The eight bookings are split evenly over the first two houses; a third one gets none.
        EXPECT_EQ(zeilen("SELECT house_id, COUNT(*) FROM bookings GROUP BY house_id"),
                  "1|4\n2|4\n");
        // Bookings carry their own copy of the prices. One distinct row for each house shows that
        // they were taken after the house had received its sample values.
        EXPECT_EQ(zeilen("SELECT DISTINCT b.house_id, b.preis_nacht, b.endreinigung, "
                         "b.strom_preis, b.wasser_preis FROM bookings b ORDER BY 1"),
                  "1|95|90|0.55|8\n2|80|75|0.55|8\n");
        EXPECT_TRUE(bild_da(1));
        EXPECT_TRUE(bild_da(2));
        EXPECT_FALSE(bild_da(3));
        // the letters fade the drawn picture like an uploaded photo
        EXPECT_TRUE(dokumente::wasserzeichen_blass(2, "15"));
        for (const auto& [k, v] : beispieldaten::VERMIETER) EXPECT_EQ(wert(std::string(k)), v) << k;
        // The full run closes the setup with this word in place of a date; the day itself goes
        // into the separate key beispieldaten.
        EXPECT_EQ(wert("einrichtung_fertig"), "Beispieldaten");
        EXPECT_EQ(wert("beispieldaten"), "2025-01-15");
        // The run's own bookings now trip the guard, so a second call is refused.
        EXPECT_FALSE(beispieldaten::anlegen(A()));
    }
}

TEST(Beispieldaten, NurBuchungenAufEinemHausLaesstVermieterUndHausStehen) {
    leeren();
    setzen("vermieter_name", "Anna Vermieterin");
    setzen("einrichtung_fertig", "");
    const int64_t h = haus("Strandhaus");

    ASSERT_TRUE(beispieldaten::anlegen(A(), true));
    // With a single house all eight bookings land on it. Equal minimum and maximum of 120 prove
    // that each one uses the house's own price and not a sample price.
    EXPECT_EQ(zeilen("SELECT house_id, COUNT(*), MIN(preis_nacht), MAX(preis_nacht), "
                     "MIN(endreinigung), MIN(strom_preis), MIN(wasser_preis) FROM bookings"),
              std::to_string(h) + "|8|120|120|60|0.4|5\n");
    EXPECT_EQ(zeilen("SELECT name, ical_import_url FROM houses"),
              "Strandhaus|https://portal/x.ics\n");
    EXPECT_EQ(wert("vermieter_name"), "Anna Vermieterin");
    // In this mode setup is left open; finishing it is up to the caller.
    EXPECT_EQ(wert("einrichtung_fertig"), "");
    EXPECT_EQ(wert("beispieldaten"), "2025-01-15");
    EXPECT_FALSE(fs::exists(dokumente::wz_dir() / ("haus_" + std::to_string(h) + ".jpg")));
    // of the set only the cancelled stay overlaps another one
    EXPECT_EQ(zeilen("SELECT a.notizen, b.notizen FROM bookings a JOIN bookings b "
                     "ON a.id < b.id AND a.anreise < b.abreise AND b.anreise < a.abreise"),
              "|Storniert wegen Krankheit\n");
}

TEST(Beispieldaten, NurBuchungenOhneHausEndetNachDenGaesten) {
    leeren();
    // The guests are written before a house is needed, and they are not rolled back when the run
    // throws: eight guests remain, but no booking.
    EXPECT_THROW(beispieldaten::anlegen(A(), true), Fehler);
    EXPECT_EQ(zeilen("SELECT COUNT(*) FROM guests"), "8\n");
    EXPECT_EQ(zeilen("SELECT COUNT(*) FROM bookings"), "0\n");
}

// A single-column value that cannot be written costs only that value.
TEST(Beispieldaten, EinzelneSpalteDarfFehlschlagen) {
    leeren();
    // UPDATE OF fires only for statements that set the named column. Inserts and updates of other
    // columns pass, so the test hits just the separate writes of anrede and flug_an.
    for (const char* sql : {"CREATE TRIGGER ohne_anrede BEFORE UPDATE OF anrede ON guests "
                            "BEGIN SELECT RAISE(ABORT, 'nein'); END",
                            "CREATE TRIGGER ohne_flug BEFORE UPDATE OF flug_an ON bookings "
                            "BEGIN SELECT RAISE(ABORT, 'nein'); END"})
        kern::ex(sql);
    // The result is kept and both triggers are dropped before the assertion, because a failing
    // ASSERT leaves the function at once and would leave them in the database for later tests.
    const bool angelegt = beispieldaten::anlegen(A());
    kern::ex("DROP TRIGGER ohne_anrede");
    kern::ex("DROP TRIGGER ohne_flug");
    ASSERT_TRUE(angelegt);
    // Empty minimum and maximum mean that no guest has an anrede, while sprache, written apart
    // from it, is there.
    EXPECT_EQ(zeilen("SELECT COUNT(*), MIN(anrede), MAX(anrede), MIN(sprache) FROM guests"),
              "8|||de\n");
    // Booking 4 is the one with a flight. Its number is lost, but the arrival time is still
    // written.
    EXPECT_EQ(zeilen("SELECT flug_an, zeit_an FROM bookings WHERE id=4"), "|14:35\n");
    EXPECT_EQ(zeilen("SELECT COUNT(*) FROM documents"), "14\n");
}

TEST(Beispieldaten, GaesteUndBuchungenAmFestenTag) {
    leeren();
    ASSERT_TRUE(beispieldaten::anlegen(A()));
    EXPECT_EQ(zeilen("SELECT name, sprache, anrede, land, notizen FROM guests ORDER BY id"),
              "Thomas Brenner|de|herr|Deutschland|\n"
              "Sabine Kühnel|de|frau|Deutschland|\n"
              "Familie Hartwig|de|familie|Deutschland|\n"
              "Jeroen van Dijkhuis|nl|herr|Niederlande|\n"
              "Emily Carter|en|frau|USA|\n"
              "Peter und Anja Wendland|de|herr_frau|Deutschland|\n"
              "Gisela Marquardt|de|frau|Deutschland|\n"
              "Rainer Vogt|de|herr|Deutschland|\n");
    // Dates are counted from the pinned 15 January 2025; the first stay begins 75 days before it.
    // erstellt lies 30 days before the arrival or before the pinned day, whichever is earlier:
    // arrival 9 January gives 10 December, arrival 27 January gives 16 December and not 28
    // December.
    EXPECT_EQ(zeilen("SELECT house_id, guest_id, anreise, abreise, erstellt, anzahlung_bezahlt, "
                     "rest_bezahlt, nk_erledigt, status, erwachsene, kinder, notizen FROM bookings "
                     "ORDER BY id"),
              "1|1|2024-11-01|2024-11-15|2024-10-02T10:00:00|2024-09-17|2024-10-27|2024-11-21|"
              "bestaetigt|2|0|Stammgast\n"
              "2|2|2024-11-26|2024-12-10|2024-10-27T10:00:00|2024-10-07|2024-11-12|2024-12-16|"
              "bestaetigt|2|1|\n"
              "1|4|2025-01-09|2025-01-23|2024-12-10T10:00:00|2024-11-16|2024-12-26||"
              "bestaetigt|4|0|Late Check-out gewünscht\n"
              "2|5|2025-01-27|2025-02-10|2024-12-16T10:00:00|2025-01-05|||bestaetigt|2|0|\n"
              "1|6|2025-02-19|2025-03-05|2024-12-16T10:00:00||||bestaetigt|2|0|\n"
              "2|3|2025-03-16|2025-03-30|2024-12-16T10:00:00||||angebot|2|2|"
              "Anfrage über Website\n"
              "1|7|2025-04-15|2025-06-14|2024-12-16T10:00:00|2025-01-12|||bestaetigt|2|0|"
              "Langzeitgast\n"
              "2|8|2025-02-24|2025-03-03|2024-12-16T10:00:00||||storniert|3|0|"
              "Storniert wegen Krankheit\n");
    // The meters run on within a house: the third booking starts at 10530 and 418.9, where the
    // first one in house 1 ended. It is still under way on the pinned day, so its end readings are
    // null.
    EXPECT_EQ(zeilen("SELECT strom_start, strom_ende, wasser_start, wasser_ende, quelle, flug_an, "
                     "zeit_an, tagespauschale, kurtaxe, anzahlung, strom_frei, wasser_frei "
                     "FROM bookings ORDER BY id"),
              "10250|10530|412.3|418.9|manuell|||null|0|400|0|0\n"
              "5120|5310|201|205.1|manuell|||null|0|400|0|0\n"
              "10530|null|418.9|null|manuell|||null|0|400|0|0\n"
              "null|null|null|null|manuell|UA 1234|14:35|null|0|400|0|0\n"
              "null|null|null|null|manuell|||null|0|400|0|0\n"
              "null|null|null|null|manuell|||null|0|400|0|0\n"
              "null|null|null|null|manuell|||70|0|400|0|0\n"
              "null|null|null|null|manuell|||null|0|400|0|0\n");
    EXPECT_EQ(
        zeilen("SELECT booking_id, typ, text, menge, preis, sort FROM positionen ORDER BY id"),
        "1|rabatt_prozent|Stammgastrabatt|1|5|0\n3|zuschlag|Babybett|1|25|1\n");
}

TEST(Beispieldaten, DokumenteInDerReihenfolgeDesPlans) {
    leeren();
    kern::ex("DELETE FROM documents");
    ASSERT_TRUE(beispieldaten::anlegen(A()));
    // Each kind counts its own numbers, so the offer for booking 6 is A-2025-005 because booking 5
    // has none. The utility and total documents exist for the two finished stays only. The
    // language is that of the guest: booking 3 belongs to guest 4 and is therefore Dutch.
    EXPECT_EQ(zeilen("SELECT booking_id, art, nummer, datum, json_extract(daten, '$.sprache') "
                     "FROM documents ORDER BY id"),
              "1|angebot|A-2025-001|2025-01-15|de\n"
              "1|rechnung|R-2025-001|2025-01-15|de\n"
              "1|nebenkosten|N-2025-001|2025-01-15|de\n"
              "1|gesamt|G-2025-001|2025-01-15|de\n"
              "2|angebot|A-2025-002|2025-01-15|de\n"
              "2|rechnung|R-2025-002|2025-01-15|de\n"
              "2|nebenkosten|N-2025-002|2025-01-15|de\n"
              "2|gesamt|G-2025-002|2025-01-15|de\n"
              "3|angebot|A-2025-003|2025-01-15|nl\n"
              "3|rechnung|R-2025-003|2025-01-15|nl\n"
              "4|angebot|A-2025-004|2025-01-15|en\n"
              "4|rechnung|R-2025-004|2025-01-15|en\n"
              "6|angebot|A-2025-005|2025-01-15|de\n"
              "7|angebot|A-2025-006|2025-01-15|de\n");
}

// A refused utility statement flashes inside its own POST; the caller's messages stay its own.
TEST(Beispieldaten, MeldungenErreichenDenAufruferNicht) {
    leeren();
    // Wipes the end readings as soon as an update sets them, so the utility statement has nothing
    // to charge by. The inner update leaves both columns null, which makes the WHEN condition
    // false and keeps the trigger from firing on its own change.
    kern::ex(
        "CREATE TRIGGER ohne_zaehler AFTER UPDATE ON bookings "
        "WHEN NEW.strom_ende IS NOT NULL OR NEW.wasser_ende IS NOT NULL BEGIN "
        "UPDATE bookings SET strom_ende=NULL, wasser_ende=NULL WHERE id=NEW.id; END");
    web::Request aussen;
    aussen.method = "POST";
    aussen.app = &A().app;
    // The scope holds a pointer to the request, so aussen is declared first and outlives it.
    const web::CurrentRequestScope scope(&aussen);
    web::flash("vom Aufrufer", "ok");

    ASSERT_TRUE(beispieldaten::anlegen(A()));
    // The run makes requests of its own and has to put the caller's back as the current one;
    // otherwise later messages would go to the wrong session.
    EXPECT_EQ(web::current_request(), &aussen);
    EXPECT_EQ(aussen.session.data["_flashes"].dump(), R"([["ok","vom Aufrufer"]])");
    EXPECT_EQ(zeilen("SELECT COUNT(*) FROM documents WHERE art='nebenkosten'"), "0\n");
    // The refused statements leave no gap in the offers, and the plan is carried on to its end.
    EXPECT_EQ(zeilen("SELECT nummer FROM documents WHERE art='angebot' ORDER BY id"),
              "A-2025-001\nA-2025-002\nA-2025-003\nA-2025-004\nA-2025-005\nA-2025-006\n");
    kern::ex("DROP TRIGGER ohne_zaehler");
}

// The comparison takes in ids, timestamps and document numbers, so anything random or read from
// the real clock in the generator would show up here.
TEST(Beispieldaten, ZweiLaeufeGebenDieselbenZeilenUndBilder) {
    std::string bestaende[2], bilder[2];
    for (int lauf = 0; lauf < 2; ++lauf) {
        leeren();
        ASSERT_TRUE(beispieldaten::anlegen(A()));
        bestaende[lauf] = bestand();
        for (int h = 1; h <= 2; ++h)
            bilder[lauf] +=
                platform::read_file(dokumente::wz_dir() / ("haus_" + std::to_string(h) + ".jpg"))
                    .value_or("(fehlt)");
    }
    EXPECT_EQ(bestaende[0], bestaende[1]);
    // Two missing pictures would also compare equal, as "(fehlt)" twice, so the size proves that
    // real picture data was read.
    EXPECT_GT(bilder[0].size(), 20000u);
    // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing the binary picture data.
    EXPECT_TRUE(bilder[0] == bilder[1]);
}
