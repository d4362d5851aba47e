// The write actions of the booking page through HTTP: meter readings, deletion and the quick
// changes of period, booked-on date and guest numbers.
#include <gtest/gtest.h>

#include "core/einstellungen.hpp"
#include "tests/bookings/umgebung.hpp"
#include "tests/hilfe/zeilen.hpp"

using namespace buchungstest;

namespace {

// Drives the write routes of a booking through a test browser and checks the redirect, the message
// shown afterwards and the stored row. Apart from the test for a missing booking, each test calls
// woche() first, which clears the data and returns the ids of a new house, guest and booking.
// pfad() builds the route, senden() posts and follows the redirect to collect the messages, and
// zeile() reads the booking again from the database. Steps within a test share that one booking,
// so a later case starts from what the earlier ones stored and their order matters.
struct Stand {
    int64_t h, g, b;
};

// A confirmed week at 100 a night with cleaning 50, two adults.
Stand woche(const std::string& an = "2025-08-01", const std::string& ab = "2025-08-08") {
    leeren();
    Stand s;
    s.h = haus("Seeblick", 100, 50, 0);
    s.g = gast("Anna Schulz");
    s.b = buchung(s.h, s.g, an, ab);
    // These values make the prices in the messages predictable: 7 nights at 100 plus 50 cleaning
    // plus 49 levy (7 % of 700) give the 799,00 that later tests start from. With
    // kaution_manuell=1 the deposit of 400 stays out of the messages; the deposit test switches it
    // back to 0.
    kern::ex(
        "UPDATE bookings SET erwachsene=2, kinder=0, preis_nacht=100, endreinigung=50, "
        "preismodell=1, kaution_manuell=1, anzahlung=400 WHERE id=?",
        {s.b});
    return s;
}

std::string pfad(int64_t bid, const std::string& aktion) {
    return "/buchung/" + std::to_string(bid) + "/" + aktion;
}

// Posts and gives the messages of the page the redirect leads to.
std::string senden(Browser& b, const std::string& p, const httplib::Params& f) {
    const auto r = b.post(p, f);
    // Not an ASSERT, because gtest allows those only in functions returning void. The path is
    // added so that a failure shows which route was called.
    EXPECT_EQ(r.status, 302) << p;
    // An empty result means that the page showed no message, which some cases expect.
    return meldungen(b.get(Browser::ort(r)).body);
}

sql::Row zeile(int64_t bid) {
    // The result is dereferenced without a check, so the booking must exist; after a deletion the
    // tests query with kern::q1 directly.
    return *kern::q1("SELECT * FROM bookings WHERE id=?", {bid});
}

}  // namespace

TEST(BuchungAktionen, Zaehlerstaende) {
    const Stand s = woche();
    struct Fall {
        httplib::Params felder;
        std::vector<std::pair<std::string, sql::Value>> erwartet;
    };
    // A field that is missing, empty or unreadable becomes null for a meter reading but 0 for a
    // price or free amount. The comma counts as the decimal sign, so "12345,5" is stored as
    // 12345.5, while "12.345,5" with its thousands dot is no number and gives null.
    const std::vector<Fall> faelle{
        {{{"strom_start", "12000"},
          {"strom_ende", "12345,5"},
          {"strom_preis", "0,35"},
          {"strom_frei", ""},
          {"wasser_start", "abc"},
          {"wasser_ende", "12.345,5"},
          {"wasser_preis", ""},
          {"wasser_frei", ""}},
         {{"strom_start", 12000.0},
          {"strom_ende", 12345.5},
          {"strom_preis", 0.35},
          {"strom_frei", 0.0},
          {"wasser_start", nullptr},
          {"wasser_ende", nullptr},
          {"wasser_preis", 0.0},
          {"wasser_frei", 0.0}}},
        // only some fields: the others are cleared
        {{{"wasser_start", " 10.5 "}},
         {{"strom_start", nullptr},
          {"strom_ende", nullptr},
          {"strom_preis", 0.0},
          {"wasser_start", 10.5},
          {"wasser_ende", nullptr}}},
        // no plausibility test
        {{{"strom_start", "500"}, {"strom_ende", "400"}, {"wasser_frei", "-2"}},
         {{"strom_start", 500.0}, {"strom_ende", 400.0}, {"wasser_frei", -2.0}}},
    };
    Browser b;
    // All cases write to the same booking. The second one can show that omitted fields are cleared
    // only because the first one has filled strom_start, strom_ende and strom_preis.
    for (const auto& f : faelle) {
        const auto r = b.post(pfad(s.b, "verbrauch"), f.felder);
        ASSERT_EQ(r.status, 302);
        EXPECT_EQ(Browser::ort(r), "/buchung/" + std::to_string(s.b) + "#verbrauch");
        const sql::Row z = zeile(s.b);
        // Only the listed columns are compared; the third case, for example, says nothing about
        // the water readings.
        for (const auto& [k, v] : f.erwartet) EXPECT_EQ(z[k], v) << k;
        EXPECT_EQ(meldungen(b.get(Browser::ort(r)).body), "ok: Zählerstände gespeichert.\n");
    }
    // A booking that does not exist: nothing to change, same answer.
    EXPECT_EQ(b.post(pfad(4711, "verbrauch"), {}).status, 302);
}

TEST(BuchungAktionen, Loeschen) {
    const Stand s = woche();
    const int64_t andere = buchung(s.h, s.g, "2025-09-01", "2025-09-05");
    // The portal id is what leads to the entry in micazu_ignore that is checked at the end.
    kern::ex("UPDATE bookings SET micazu_uid='portal-17', quelle='micazu' WHERE id=?", {s.b});
    for (int i = 0; i < 2; ++i)
        testhilfe::dokument_anlegen(s.b, "angebot", "A" + std::to_string(i), "2025-06-01");
    kern::ex("INSERT INTO teilzahlungen(booking_id, art, datum, betrag) VALUES(?,?,?,?)",
             {s.b, "anzahlung", "2025-06-01", 100.0});
    for (int i = 0; i < 3; ++i)
        kern::ex("INSERT INTO positionen(booking_id, typ, text, preis) VALUES(?,?,?,?)",
                 {s.b, "zuschlag", "Haustier", 10.0});
    // A row of another booking, to prove that the deletion is limited to the posted id.
    kern::ex("INSERT INTO positionen(booking_id, typ, text, preis) VALUES(?,?,?,?)",
             {andere, "zuschlag", "Boot", 10.0});
    Browser b;
    // The second round posts to a booking that is already gone and must get the same redirect and
    // the same message.
    for (int i = 0; i < 2; ++i) {
        const auto r = b.post(pfad(s.b, "loeschen"));
        ASSERT_EQ(r.status, 302);
        EXPECT_EQ(Browser::ort(r), "/buchungen");
        // The message is read from a page other than the redirect's target, so it has to wait for
        // whichever of these pages is fetched next.
        EXPECT_EQ(meldungen(b.get("/buchung/neu").body), "ok: Buchung gelöscht.\n");
    }
    // The table name is joined into the text because SQL placeholders can stand for values only,
    // not for identifiers.
    for (const char* t : {"documents", "teilzahlungen", "positionen"})
        EXPECT_FALSE(kern::q1(std::string("SELECT 1 FROM ") + t + " WHERE booking_id=?", {s.b}))
            << t;
    EXPECT_FALSE(kern::q1("SELECT 1 FROM bookings WHERE id=?", {s.b}));
    const auto ignoriert = kern::q("SELECT house_id, uid FROM micazu_ignore");
    // Exactly one entry after two deletions: the repeated request must not add another.
    ASSERT_EQ(ignoriert.size(), 1u);
    EXPECT_EQ(ignoriert[0]["uid"].str(), "portal-17");
    EXPECT_EQ(ignoriert[0]["house_id"].as_int(), s.h);
    EXPECT_TRUE(kern::q1("SELECT 1 FROM positionen WHERE booking_id=?", {andere}));
}

TEST(BuchungAktionen, ZeitraumAbweisungenUndStilleWiederholung) {
    const Stand s = woche();
    sperre(s.h, "2025-08-20", "2025-08-25", "Portal");
    struct Fall {
        std::string an, ab, meldung;
    };
    // Dates are read strictly in one way and loosely in another: a leading blank is refused, but
    // "2025-8-1" without zeros is accepted and equals the stored arrival, so it counts as no
    // change. 30 February has the right form but is not a calendar day. The stay from 18 to 21
    // August runs into the block that starts on the 20th.
    const std::vector<Fall> faelle{
        {"", "2025-08-08", "err: Bitte gültige Daten für An- und Abreise eingeben.\n"},
        {" 2025-08-01", "2025-08-08", "err: Bitte gültige Daten für An- und Abreise eingeben.\n"},
        {"2025-02-30", "2025-03-08", "err: Bitte gültige Daten für An- und Abreise eingeben.\n"},
        {"2025-08-08", "2025-08-08", "err: Die Abreise muss nach der Anreise liegen.\n"},
        {"2025-08-18", "2025-08-21",
         "err: Zeitraum nicht geändert – überschneidet sich mit: Micazu-Sperrzeit "
         "(20.08.2025–25.08.2025 Portal)\n"},
        {"2025-08-01", "2025-08-08", ""},  // the stored period again
        {"2025-8-1", "2025-08-08", ""},
    };
    Browser b;
    for (const auto& f : faelle)
        EXPECT_EQ(senden(b, pfad(s.b, "zeitraum"), {{"anreise", f.an}, {"abreise", f.ab}}),
                  f.meldung)
            << f.an << " " << f.ab;
    // The notes are still null, so neither a refused nor an unchanged period has left a line
    // there.
    EXPECT_EQ(zeile(s.b)["notizen"], sql::Value());
    EXPECT_EQ(zeile(s.b)["anreise"].str(), "2025-08-01");
    // Cancelled stays may move onto an occupied period.
    kern::ex("UPDATE bookings SET status='storniert' WHERE id=?", {s.b});
    // The same dates were refused above while the booking was confirmed. rfind with position 0 can
    // match only at the start, so this tests the prefix and leaves the price part that may follow
    // open.
    EXPECT_EQ(
        senden(b, pfad(s.b, "zeitraum"), {{"anreise", "2025-08-18"}, {"abreise", "2025-08-21"}})
            .rfind("ok: Zeitraum geändert: 18.08.2025 – 21.08.2025 (3 Tage).", 0),
        0u);
}

TEST(BuchungAktionen, ZeitraumMeldungUndNotizen) {
    const Stand s = woche();
    Browser b;
    // One night less: price 650 instead of 750 + levy; empty notes get the line alone.
    std::string m =
        senden(b, pfad(s.b, "zeitraum"), {{"anreise", "2025-08-02"}, {"abreise", "2025-08-08"}});
    // Six nights: 600 plus 50 cleaning plus 42 levy make 692,00, against 700 + 50 + 49 = 799,00
    // before.
    EXPECT_EQ(m,
              "ok: Zeitraum geändert: 02.08.2025 – 08.08.2025 (6 Tage). Reisepreis 799,00\u00a0€ "
              "→ 692,00\u00a0€.\n");
    EXPECT_EQ(zeile(s.b)["notizen"].str(),
              "15.06.2025: Zeitraum geändert von 01.08.2025–08.08.2025 auf "
              "02.08.2025–08.08.2025.");
    // A portal stay with a confirmation: documents hint, then the portal hint.
    kern::ex("UPDATE bookings SET quelle='micazu', micazu_uid='p-1', notizen=' alt ' WHERE id=?",
             {s.b});
    testhilfe::dokument_anlegen(s.b, "gesamt", "G1", "2025-06-01");
    // One night gives 100 + 50 + 7 = 157,00 and also covers the singular "1 Tag".
    m = senden(b, pfad(s.b, "zeitraum"), {{"anreise", "2025-08-07"}, {"abreise", "2025-08-08"}});
    EXPECT_EQ(m,
              "ok: Zeitraum geändert: 07.08.2025 – 08.08.2025 (1 Tag). Reisepreis 692,00\u00a0€ "
              "→ 157,00\u00a0€. Vorhandene Angebote/Rechnungen bitte mit „↻ neu berechnen“ bzw. "
              "beim nächsten PDF aktualisieren. Bitte den Zeitraum auch bei Micazu ändern.\n");
    const sql::Row z = zeile(s.b);
    // Moving the stay turns its source into "manuell" but keeps the portal id, so the link to the
    // portal booking is not lost.
    EXPECT_EQ(z["quelle"].str(), "manuell");
    EXPECT_EQ(z["micazu_uid"].str(), "p-1");
    // The old notes were " alt ": the blank in front is gone, while the one before the line break
    // stays. Only the outer ends of the joined text are trimmed.
    EXPECT_EQ(z["notizen"].str(),
              "alt \n15.06.2025: Zeitraum geändert von 02.08.2025–08.08.2025 auf "
              "07.08.2025–08.08.2025.");
    // Only a utility statement: no documents hint.
    kern::ex("UPDATE documents SET art='nebenkosten' WHERE booking_id=?", {s.b});
    // The source has been "manuell" since the previous move, yet the portal hint must still
    // appear. It therefore cannot depend on the source alone.
    m = senden(b, pfad(s.b, "zeitraum"), {{"anreise", "2025-08-06"}, {"abreise", "2025-08-08"}});
    EXPECT_EQ(m.find("Vorhandene"), std::string::npos);
    EXPECT_NE(m.find("Bitte den Zeitraum auch bei Micazu ändern."), std::string::npos);
}

TEST(BuchungAktionen, ZeitraumLangzeitTagessatz) {
    const Stand s = woche();
    // Only the house gets a long-stay price; the booking has no day rate of its own until the
    // change of period stores one.
    kern::ex("UPDATE houses SET langzeit_preis=60 WHERE id=?", {s.h});
    Browser b;
    // 28 nights reach the default threshold: the day rate is stored and reported.
    const std::string m =
        senden(b, pfad(s.b, "zeitraum"), {{"anreise", "2025-08-01"}, {"abreise", "2025-08-29"}});
    EXPECT_NE(m.find(" Ab jetzt Langzeit-Tagessatz 60,00\u00a0€/Tag."), std::string::npos) << m;
    // The sentence about the rate has to come after the one about the price.
    EXPECT_LT(m.find("Reisepreis"), m.find("Ab jetzt"));
    EXPECT_EQ(zeile(s.b)["tagespauschale"].as_double(), 60.0);
    // Shorter again: the rate stays.
    senden(b, pfad(s.b, "zeitraum"), {{"anreise", "2025-08-01"}, {"abreise", "2025-08-05"}});
    EXPECT_EQ(zeile(s.b)["tagespauschale"].as_double(), 60.0);
    // A flat price is never replaced by the rate.
    kern::ex("UPDATE bookings SET tagespauschale=NULL, pauschale=900 WHERE id=?", {s.b});
    // 29 nights are again above the threshold. The day rate was set to null just before, so a rate
    // stored in spite of the flat price would show up.
    const std::string p =
        senden(b, pfad(s.b, "zeitraum"), {{"anreise", "2025-08-01"}, {"abreise", "2025-08-30"}});
    EXPECT_EQ(zeile(s.b)["tagespauschale"], sql::Value());
    EXPECT_EQ(p.find("Langzeit"), std::string::npos);
}

TEST(BuchungAktionen, GebuchtAm) {
    const Stand s = woche();
    // The date given here differs from each one posted below, so a document whose date was adapted
    // can be told from an untouched one.
    const auto dok = [&](const char* art) {
        return testhilfe::dokument_anlegen(s.b, art, art, "2025-06-01");
    };
    Browser b;
    // There is no document yet, so the message ends without the part about adapted dates. Month
    // and day may lack their leading zero.
    EXPECT_EQ(senden(b, pfad(s.b, "gebucht"), {{"gebucht", "2025-5-3"}}),
              "ok: Gebucht am 03.05.2025 gespeichert.\n");
    const int64_t angebot = dok("angebot"), nk = dok("nebenkosten"), gesamt = dok("gesamt");
    // Three documents exist but only the offer counts, hence "1 Dokument" in the singular. Blanks
    // around the date are accepted here, unlike in the form for the period.
    EXPECT_EQ(senden(b, pfad(s.b, "gebucht"), {{"gebucht", " 2025-05-04 "}}),
              "ok: Gebucht am 04.05.2025 gespeichert – Datum von 1 Dokument "
              "(Angebot/Buchungsbestätigung) angepasst.\n");
    // With these two, three documents qualify: both offers and the one of kind "rechnung". The
    // utility statement and the "gesamt" document keep their date.
    dok("rechnung");
    dok("angebot");
    for (int i = 0; i < 2; ++i)  // the same date again is written and reported again
        EXPECT_EQ(senden(b, pfad(s.b, "gebucht"), {{"gebucht", "2025-05-04"}}),
                  "ok: Gebucht am 04.05.2025 gespeichert – Datum von 3 Dokumenten "
                  "(Angebot/Buchungsbestätigung) angepasst.\n");
    const auto datum = [](int64_t id) {
        return kern::q1("SELECT datum FROM documents WHERE id=?", {id})->operator[]("datum").str();
    };
    EXPECT_EQ(datum(angebot), "2025-05-04");
    EXPECT_EQ(datum(nk), "2025-06-01");
    EXPECT_EQ(datum(gesamt), "2025-06-01");
    for (const char* falsch : {"", "   ", "04.05.2025", "2025-04-31"})
        EXPECT_EQ(senden(b, pfad(s.b, "gebucht"), {{"gebucht", falsch}}),
                  "err: Bitte ein gültiges Datum eingeben.\n")
            << falsch;
    // The last valid date is still stored after four refused ones.
    EXPECT_EQ(zeile(s.b)["gebucht_am"].str(), "2025-05-04");
}

TEST(BuchungAktionen, Gaeste) {
    const Stand s = woche();
    struct Fall {
        std::string erw, kin, meldung;
        int64_t e, k;
    };
    // The counts are limited to 0 to 30 and empty means 0, so "45" is stored as 30, and "-2" with
    // "0" leaves nobody and is refused. Each case starts from the prices of the one before. For
    // the 7 nights an adult beyond the second adds 127,33: three cost 799 + 127,33 = 926,33, and
    // thirty cost 799 + 28 × 127,33 = 4.364,24.
    const std::vector<Fall> faelle{
        {"", "", "err: Mindestens ein Gast.\n", 2, 0},
        {"-2", "0", "err: Mindestens ein Gast.\n", 2, 0},
        {"2.5", "0", "err: Bitte ganze Zahlen für die Gäste eingeben.\n", 2, 0},
        {"2", "eins", "err: Bitte ganze Zahlen für die Gäste eingeben.\n", 2, 0},
        {"2", "", "", 2, 0},  // unchanged
        {" +3 ", "0",
         "ok: Gäste geändert: 3 über 16. Reisepreis 799,00\u00a0€ → 926,33\u00a0€ (Zuschlag "
         "weitere Personen/Kurtaxe).\n",
         3, 0},
        {"45", "-1",
         "ok: Gäste geändert: 30 über 16. Reisepreis 926,33\u00a0€ → 4.364,24\u00a0€ (Zuschlag "
         "weitere Personen/Kurtaxe).\n",
         30, 0},
        {"0", "2", "", 0, 2},
        {"1", "1", "", 1, 1},
        // beyond 64 bits still a whole number, limited like any other
        {"99999999999999999999", "-99999999999999999999", "", 30, 0},
        {"+1", " +123456789012345678901 ", "", 1, 30},
        {"+1", "1e30", "err: Bitte ganze Zahlen für die Gäste eingeben.\n", 1, 30},
    };
    Browser b;
    for (const auto& f : faelle) {
        const std::string m =
            senden(b, pfad(s.b, "gaeste"), {{"erwachsene", f.erw}, {"kinder", f.kin}});
        // An empty text in the table means that the message is not compared, not that none is
        // expected.
        if (!f.meldung.empty()) {
            EXPECT_EQ(m, f.meldung) << f.erw << "/" << f.kin;
        }
        // The row is checked after refused input too; e and k then hold the numbers left by the
        // previous case.
        const sql::Row z = zeile(s.b);
        EXPECT_EQ(z["erwachsene"].as_int(), f.e) << f.erw << "/" << f.kin;
        EXPECT_EQ(z["kinder"].as_int(), f.k) << f.erw << "/" << f.kin;
        // Compares the raw input, so just the case "0"/"2" gets here. Only the start of the
        // message is fixed, as the price part follows.
        if (f.erw == "0") {
            EXPECT_EQ(m.rfind("ok: Gäste geändert: 0 über 16, 2 Kinder.", 0), 0u) << m;
        }
        // Matches "1" but not "+1", which leaves the single case with one child and its singular
        // "1 Kind".
        if (f.erw == "1") {
            EXPECT_EQ(m.rfind("ok: Gäste geändert: 1 über 16, 1 Kind.", 0), 0u) << m;
        }
    }
}

TEST(BuchungAktionen, KautionFolgtDerAenderung) {
    const Stand s = woche();
    // With kaution_manuell=0 the deposit is recalculated when the guests change. Starting from 1,
    // a value far from any share of the price, makes the new amount certain to differ.
    kern::ex("UPDATE bookings SET kaution_manuell=0, anzahlung=1 WHERE id=?", {s.b});
    Browser b;
    const std::string m = senden(b, pfad(s.b, "gaeste"), {{"erwachsene", "2"}, {"kinder", "1"}});
    const double neu = zeile(s.b)["anzahlung"].as_double();
    EXPECT_GT(neu, 1.0);
    EXPECT_NE(m.find(". Kaution 1,00\u00a0€ → "), std::string::npos) << m;
    // The change of deposit is also recorded in the notes, together with its cause.
    EXPECT_NE(zeile(s.b)["notizen"].str().find("(Gästezahl geändert)."), std::string::npos);
}

TEST(BuchungAktionen, FehlendeBuchung) {
    leeren();
    Browser b;
    // The posted values are valid, so the 404 comes from the missing booking and not from a check
    // of the input. Meter readings and deletion differ: they answer 302 for an unknown id.
    EXPECT_EQ(b.post(pfad(4711, "zeitraum"), {{"anreise", "2025-08-01"}, {"abreise", "2025-08-08"}})
                  .status,
              404);
    EXPECT_EQ(b.post(pfad(4711, "gebucht"), {{"gebucht", "2025-05-04"}}).status, 404);
    EXPECT_EQ(b.post(pfad(4711, "gaeste"), {{"erwachsene", "2"}}).status, 404);
}
