// The utility bills of the spreadsheet and the person counts after them.
#include "takeover/nebenkosten.hpp"

#include <random>

#include "core/fehler.hpp"
#include "takeover/aufenthalte.hpp"
#include "tests/hilfe/zeilen.hpp"
#include "tests/takeover/hilfe.hpp"

namespace {

namespace fs = std::filesystem;

using sql::Value;
using uebernahmetest::Umgebung;

// The tests put bills into nk_excel.json, run nk_excel_import() and read the matched bookings
// back. Three settings order the steps: the bill import waits for excel_buchungen_import,
// nk_personen_korrigieren() waits for nk_excel_import, and each of the two writes its own marker
// when it is done and then stays idle. The import leaves a note with the bill number in the
// booking, and the correction finds its bookings by that note. The last test compares the lookup
// class Aufenthalte with plain SQL.
struct Nk : Umgebung {
    int64_t h10 = 0, h1 = 0, g = 0;
    void SetUp() override {
        Umgebung::SetUp();
        // The order matters: Haus 10 is created first and so comes first by id, which the case
        // "Wohnung 1" in WelcheBuchungDieAbrechnungBekommt needs.
        h10 = haus("Haus 10");
        h1 = haus("Haus 1");
        g = gast("Eva Ek");
        setzen("excel_buchungen_import", "2025-02-01: 3 neu, 0 ergänzt");
    }
    // The defaults give a confirmed booking from the spreadsheet without readings, which is what a
    // bill can be matched to. A null `nk` stores NULL in nk_erledigt, which is not the same as the
    // empty string that StornoPersonenErledigtKaution passes.
    int64_t buchung(int64_t h, const std::string& an, const std::string& ab,
                    const std::string& status = "bestaetigt", const std::string& quelle = "excel",
                    const std::string& notizen = "", int erw = 2, int kinder = 0,
                    Value nk = nullptr) const {
        return testhilfe::buchung_mit(h, g, an, ab,
                                      {{"status", status},
                                       {"quelle", quelle},
                                       {"notizen", notizen},
                                       {"erwachsene", erw},
                                       {"kinder", kinder},
                                       {"nk_erledigt", nk}});
    }
    // The id must exist, because the result of the query is dereferenced without a check.
    static sql::Row zeile(int64_t id) {
        return *kern::q1("SELECT * FROM bookings WHERE id=?", {id});
    }
    // `liste` is the raw inside of the array: records joined by commas, which lets a test also
    // pass broken ones such as "[]".
    void abrechnungen(const std::string& liste) const {
        datei("nk_excel.json", "{\"abrechnungen\": [" + liste + "]}");
    }
};

// A bill record with readings; `extra` adds or replaces members.
std::string satz(const std::string& haus, const std::string& an, const std::string& ab,
                 const std::string& nka, const std::string& extra = "") {
    // `nka` and `extra` go in as raw JSON, so a text value needs its own quotes. `extra` stands
    // last because the later of two equal keys wins: "kaution": null there overrides the 300
    // before it.
    return "{\"haus\": \"" + haus + "\", \"anreise\": \"" + an + "\", \"abreise\": \"" + ab +
           "\", \"nka\": " + nka +
           ", \"strom_start\": 100, \"strom_ende\": 150.5, \"strom_preis\": 0.4, "
           "\"wasser_start\": 10, \"wasser_ende\": 12, \"wasser_preis\": 5, \"kaution\": 300, "
           "\"gesamt\": 1234.5" +
           (extra.empty() ? "" : ", " + extra) + "}";
}

TEST_F(Nk, WartetAufDieBuchungsuebernahme) {
    const int64_t b = buchung(h1, "2024-07-01", "2024-07-08");
    abrechnungen(satz("Haus 1", "2024-07-01", "2024-07-08", "7"));
    // Without the marker of the booking takeover the import must return without writing its own
    // marker, or the bills would be lost for the later run.
    setzen("excel_buchungen_import", "");
    uebernahme::nk_excel_import();
    EXPECT_EQ(wert("nk_excel_import"), "");
    EXPECT_TRUE(zeile(b)["strom_ende"].is_null());
    setzen("excel_buchungen_import", "2025-02-01: 1 neu, 0 ergänzt");
    uebernahme::nk_excel_import();
    EXPECT_EQ(wert("nk_excel_import"), "2025-03-01: 1 Abrechnungen");
    // The deposit of the bill (kaution 300) lands in anzahlung. The note is appended after a line
    // break even when the notes were empty, hence the leading "\n", and 1234.5 is written in
    // German form with a no-break space before the euro sign.
    const sql::Row r = zeile(b);
    EXPECT_EQ(r["strom_ende"].as_double(), 150.5);
    EXPECT_EQ(r["strom_frei"].as_double(), 0);
    EXPECT_EQ(r["anzahlung"].as_double(), 300);
    EXPECT_EQ(r["notizen"].str(), "\nNebenkostenabrechnung Nr. 7 aus Excel: 1.234,50\u00a0€");
    // the marker is set: a changed file is not read again
    abrechnungen(satz("Haus 1", "2024-07-01", "2024-07-08", "8"));
    // Clearing the readings makes the booking eligible again, so that only the marker can keep
    // bill 8 out.
    kern::ex("UPDATE bookings SET strom_ende=NULL, wasser_ende=NULL");
    uebernahme::nk_excel_import();
    EXPECT_EQ(zeile(b)["notizen"].str().find("Nr. 8"), std::string::npos);
}

TEST_F(Nk, WelcheBuchungDieAbrechnungBekommt) {
    struct Fall {
        const char* was;
        // Where a case creates two bookings, the wrong one is created first and has the lower id,
        // so taking simply the first row would fail.
        std::function<int64_t(Nk&)> bestand;  // gives the booking that should get the bill
        std::string satz;
    };
    const Fall faelle[] = {
        {"gleiche Daten",
         [](Nk& t) {
             t.buchung(t.h1, "2024-07-01", "2024-07-09");
             return t.buchung(t.h1, "2024-07-01", "2024-07-08");
         },
         satz("Haus 1", "2024-07-01", "2024-07-08", "1")},
        {"andere Abreise",
         [](Nk& t) {
             // The cancelled booking fits both dates, yet the live one with the same arrival and
             // another departure goes first.
             t.buchung(t.h1, "2024-07-01", "2024-07-08", "storniert");
             return t.buchung(t.h1, "2024-07-01", "2024-07-09");
         },
         satz("Haus 1", "2024-07-01", "2024-07-08", "1")},
        {"Wohnung 1: erstes Haus mit der 1",
         [](Nk& t) { return t.buchung(t.h10, "2024-07-01", "2024-07-08"); },
         satz("Wohnung 1", "2024-07-01", "2024-07-08", "1")},
        {"Buchungsnr. 12, nicht 123",
         [](Nk& t) {
             // No booking arrives on 2024-07-01 here, so the search falls back to the booking
             // number. "Buchungsnr. 12" is also the beginning of "Buchungsnr. 123"; the number has
             // to end at a line break or at the end of the notes.
             t.buchung(t.h10, "2023-01-01", "2023-01-02", "bestaetigt", "excel",
                       "Aus Excel-Liste übernommen (01.02.2025), Buchungsnr. 123\nPortal: x");
             return t.buchung(t.h10, "2023-02-01", "2023-02-02", "bestaetigt", "excel",
                              "Aus Excel-Liste übernommen (01.02.2025), Buchungsnr. 12");
         },
         satz("Haus 1", "2024-07-01", "2024-07-08", "1", "\"nr\": 12")},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        // Bookings and marker both have to go before the next case: leftover rows could match its
        // bill, and a set marker would stop the import.
        kern::ex("DELETE FROM bookings");
        setzen("nk_excel_import", "");
        Nk& t = *this;
        const int64_t soll = f.bestand(t);
        abrechnungen(f.satz);
        uebernahme::nk_excel_import();
        EXPECT_EQ(wert("nk_excel_import"), "2025-03-01: 1 Abrechnungen");
        // Looking for readings in the whole table also catches a bill that was written to a second
        // booking.
        const auto r = kern::q("SELECT id FROM bookings WHERE strom_ende IS NOT NULL");
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0]["id"].as_int(), soll);
    }
}

TEST_F(Nk, NichtGefundenUndUebersprungen) {
    // One reading is enough to count as already read: only wasser_ende is set, and bill 1 is still
    // skipped as a whole.
    const int64_t abgelesen = buchung(h1, "2024-07-01", "2024-07-08");
    kern::ex("UPDATE bookings SET wasser_ende=3 WHERE id=?", {abgelesen});
    buchung(h1, "2024-08-01", "2024-08-08", "bestaetigt", "excel",
            "Aus Excel-Liste übernommen (01.02.2025), Buchungsnr. 123");
    // Bill 2 has no stay on its dates, and its number "1_3" must not work as a pattern that fits
    // 123. Bills 3 and 4 carry the dates of the second booking, so only the blank or unknown house
    // keeps them from it.
    abrechnungen(satz("Haus 1", "2024-07-01", "2024-07-08", "1") + "," +
                 satz("Haus 1", "2024-09-01", "2024-09-08", "2", "\"nr\": \"1_3\"") + "," +
                 satz("  ", "2024-08-01", "2024-08-08", "3") + "," +
                 satz("Ferienhaus", "2024-08-01", "2024-08-08", "4"));
    uebernahme::nk_excel_import();
    // Bills without a booking are no error; the run counts as done and sets its marker with 0.
    EXPECT_EQ(wert("nk_excel_import"), "2025-03-01: 0 Abrechnungen");
    EXPECT_TRUE(zeile(abgelesen)["strom_ende"].is_null());
}

TEST_F(Nk, StornoPersonenErledigtKaution) {
    // The three bookings differ in what the person count may change. 2 adults and 2 children
    // already make 4, so the split is kept; 3 adults from the spreadsheet become 4; the booking
    // entered by hand keeps its 3 although its bill says 4.
    const int64_t storno = buchung(h1, "2024-07-01", "2024-07-08", "storniert", "excel", "", 2, 2);
    const int64_t drei =
        buchung(h1, "2024-08-01", "2024-08-08", "bestaetigt", "excel", "x", 3, 0, Value(""));
    const int64_t hand = buchung(h1, "2024-09-01", "2024-09-08", "bestaetigt", "manuell", "", 3);
    abrechnungen(satz("Haus 1", "2024-07-01", "2024-07-08", "1",
                      "\"personen\": 4, \"erledigt\": true, \"kaution\": null") +
                 "," +
                 satz("Haus 1", "2024-08-01", "2024-08-08", "2",
                      "\"personen\": 4, \"erledigt\": \"ja\", \"gesamt\": \"offen\"") +
                 "," + satz("Haus 1", "2024-09-01", "2024-09-08", "3", "\"personen\": 4") + "," +
                 satz("Haus 1", "2024-07-01", "2024-07-08", "9"));
    // Four bills but three counted: the last one names the stay of the first, which by then has
    // its readings.
    uebernahme::nk_excel_import();
    EXPECT_EQ(wert("nk_excel_import"), "2025-03-01: 3 Abrechnungen");
    const sql::Row s = zeile(storno), d = zeile(drei), m = zeile(hand);
    EXPECT_EQ(s["status"].str(), "bestaetigt");
    // The notes are appended in this order: first why the cancellation was lifted, then the bill.
    EXPECT_EQ(s["notizen"].str(),
              "\nStatus „Storno“ aus Excel aufgehoben – es gibt eine Nebenkostenabrechnung, der "
              "Aufenthalt hat stattgefunden.\nNebenkostenabrechnung Nr. 1 aus Excel: "
              "1.234,50\u00a0€");
    // Adults and children are packed into one number, adults as tens: 2 and 2 give 22, 4 and 0
    // give 40.
    EXPECT_EQ(s["erwachsene"].as_int() * 10 + s["kinder"].as_int(), 22);
    // A true "erledigt" stores the departure date as the day of completion. The text "ja" is not
    // true, so the second booking keeps its empty string, which must not turn into NULL either.
    EXPECT_EQ(s["nk_erledigt"].str(), "2024-07-08");
    EXPECT_EQ(s["anzahlung"].as_double(), 0);
    EXPECT_EQ(d["erwachsene"].as_int() * 10 + d["kinder"].as_int(), 40);
    EXPECT_EQ(d["nk_erledigt"].str(), "");
    EXPECT_FALSE(d["nk_erledigt"].is_null());
    // A total that is no number leaves the amount in the note empty instead of failing the import.
    EXPECT_EQ(d["notizen"].str(), "x\nNebenkostenabrechnung Nr. 2 aus Excel: ");
    EXPECT_EQ(m["erwachsene"].as_int() * 10 + m["kinder"].as_int(), 30);
}

TEST_F(Nk, FehlerLassenAllesWieEsWar) {
    const int64_t b = buchung(h1, "2024-07-01", "2024-07-08");
    // Each bad record follows a good one: a count as text, missing dates, an array in place of an
    // object, a reading as text. The good bill must not stay behind when the later one fails.
    for (const std::string& letzte :
         {satz("Haus 1", "2024-08-01", "2024-08-08", "2", "\"personen\": \"vier\""),
          std::string("{\"haus\": \"Haus 1\"}"), std::string("[]"),
          satz("Haus 1", "2024-08-01", "2024-08-08", "2", "\"strom_ende\": \"viel\"")}) {
        SCOPED_TRACE(letzte);
        // Gives the last bill a stay to match, so its values are really read. The bookings of
        // earlier rounds remain, which does no harm here.
        buchung(h1, "2024-08-01", "2024-08-08");
        abrechnungen(satz("Haus 1", "2024-07-01", "2024-07-08", "1") + "," + letzte);
        EXPECT_THROW(uebernahme::nk_excel_import(), Fehler);
        EXPECT_EQ(wert("nk_excel_import"), "");
        EXPECT_TRUE(zeile(b)["strom_ende"].is_null());
    }
    datei("nk_excel.json", "\xEF\xBB\xBF{\"abrechnungen\": []}");
    EXPECT_THROW(uebernahme::nk_excel_import(), Fehler);
}

// A person count outside 0 to 999 is refused in both passes, never stored wrapped; the
// message names the file and the record.
TEST_F(Nk, PersonenzahlImBereich) {
    const int64_t b = buchung(h1, "2024-08-01", "2024-08-08");
    // 1000 is the first count above the range; 1e300 and -0.5e10 (minus five billion) do not fit a
    // 32-bit integer and could wrap to a plausible count if converted before the check.
    for (const char* personen : {"-4", "1e300", "1000", "-0.5e10"}) {
        SCOPED_TRACE(personen);
        abrechnungen(satz("Haus 1", "2024-07-01", "2024-07-08", "1") + "," +
                     satz("Haus 1", "2024-08-01", "2024-08-08", "2",
                          std::string("\"personen\": ") + personen));
        try {
            uebernahme::nk_excel_import();
            ADD_FAILURE() << "kein Fehler";
        } catch (const Fehler& e) {
            EXPECT_EQ(
                std::string(e.what()).rfind("Datei „nk_excel.json“, Abrechnung 2: „personen“", 0),
                0u)
                << e.what();
        }
        EXPECT_EQ(wert("nk_excel_import"), "");
        // The correction pass needs the marker of the import and finds the booking by the bill
        // number in its notes. The failed import left neither, so both are set by hand, and the
        // marker is cleared again for the next round.
        setzen("nk_excel_import", "2025-03-01: 0 Abrechnungen");
        kern::ex("UPDATE bookings SET notizen='Nebenkostenabrechnung Nr. 2 aus Excel' WHERE id=?",
                 {b});
        EXPECT_THROW(uebernahme::nk_personen_korrigieren(), Fehler);
        EXPECT_EQ(wert("nk_personen_korrigiert"), "");
        setzen("nk_excel_import", "");
        EXPECT_EQ(zeile(b)["erwachsene"].as_int(), 2);
    }
    // 999 is still a count
    abrechnungen(satz("Haus 1", "2024-08-01", "2024-08-08", "2", "\"personen\": 999"));
    uebernahme::nk_excel_import();
    EXPECT_EQ(zeile(b)["erwachsene"].as_int(), 999);
}

// A number past the range of a double is reported with the file and its place, as every
// other error of the file is, and without quoting the content.
TEST_F(Nk, ZahlZuGrossNenntDateiUndStelle) {
    // The place counts the bytes up to the end of the number: 31 before it and 5 for "1e400" give
    // byte 36.
    const std::string vorn = "{\"abrechnungen\": [{\"personen\": ";
    datei("nk_excel.json", vorn + "1e400}]}");
    try {
        uebernahme::nk_excel_import();
        ADD_FAILURE() << "kein Fehler";
    } catch (const Fehler& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Datei „nk_excel.json“ ist kein gültiges JSON (Zahl zu groß bei Byte " +
                      std::to_string(vorn.size() + 5) + ").");
    }
    EXPECT_EQ(wert("nk_excel_import"), "");
}

TEST_F(Nk, PersonenKorrektur) {
    const std::string notiz = "Nebenkostenabrechnung Nr. ";
    // The bookings are cancelled on purpose: the correction goes by the bill number in the notes
    // and not by the status.
    auto mit = [&](const std::string& nka, const std::string& quelle, int erw, int kinder) {
        return buchung(h1, "2024-07-01", "2024-07-08", "storniert", quelle,
                       "a\n" + notiz + nka + " aus Excel: 1,00 €", erw, kinder);
    };
    const int64_t gleich = mit("1", "excel", 2, 2);
    const int64_t excel = mit("2", "excel", 3, 0);
    const int64_t portal = mit("3", "micazu", 3, 0);
    const int64_t hand = mit("4", "manuell", 3, 0);
    const int64_t bruch = mit("5", "excel", 1, 0);
    // Two bookings carry bill 6; only the one with the lower id is corrected.
    const int64_t zwei_a = mit("6", "excel", 1, 0);
    const int64_t zwei_b = mit("6", "excel", 1, 0);
    // 15 begins with the number of bill 1, and 12 would fit "1_" if the underscore stood for any
    // character. Neither may be changed.
    const int64_t fuenfzehn = mit("15", "excel", 1, 0);
    const int64_t unterstrich = mit("12", "excel", 1, 0);
    // Bill numbers may be numbers or text. 3.7 persons are cut to 3, not rounded. A count of 0 or
    // null is passed over before the bill number is needed, so those two records may lack it.
    abrechnungen(
        R"({"nka": 1, "personen": 4}, {"nka": "2", "personen": 4}, {"nka": 3, "personen": 4},
           {"nka": 4, "personen": 4}, {"nka": 5, "personen": 3.7}, {"nka": 6, "personen": 5},
           {"personen": 0}, {"personen": null}, {"nka": "1_", "personen": 9})");
    uebernahme::nk_personen_korrigieren();
    EXPECT_EQ(wert("nk_personen_korrigiert"), "");  // the bill takeover has not run
    setzen("nk_excel_import", "2025-03-01: 0 Abrechnungen");
    uebernahme::nk_personen_korrigieren();
    // Counted are only the bookings that changed: bills 2, 3, 5 and the first of the two with 6.
    // Bill 1 already agrees, and bill 4 belongs to a booking entered by hand.
    EXPECT_EQ(wert("nk_personen_korrigiert"), "2025-03-01: 4 Buchungen");
    auto personen = [](int64_t id) {
        const sql::Row r = zeile(id);
        return r["erwachsene"].as_int() * 10 + r["kinder"].as_int();
    };
    EXPECT_EQ(personen(gleich), 22);
    EXPECT_EQ(personen(excel), 40);
    EXPECT_EQ(personen(portal), 40);
    EXPECT_EQ(personen(hand), 30);
    EXPECT_EQ(personen(bruch), 30);
    EXPECT_EQ(personen(zwei_a), 50);
    EXPECT_EQ(personen(zwei_b), 10);
    EXPECT_EQ(personen(fuenfzehn), 10);
    EXPECT_EQ(personen(unterstrich), 10);

    // once done, never again; a failure leaves no marker
    kern::ex("UPDATE bookings SET erwachsene=1");
    uebernahme::nk_personen_korrigieren();
    EXPECT_EQ(personen(excel), 10);
    setzen("nk_personen_korrigiert", "");
    // The first record alone would raise the booking from 1 to 4 persons. The second has a count
    // but no bill number and fails the pass, so the first must not be stored either.
    abrechnungen(R"({"nka": 2, "personen": 4}, {"personen": 4})");
    EXPECT_THROW(uebernahme::nk_personen_korrigieren(), Fehler);
    EXPECT_EQ(wert("nk_personen_korrigiert"), "");
    EXPECT_EQ(personen(excel), 10);
}

// The lookups read once agree with the plain queries over the table.
TEST_F(Nk, NachschlagenWieDieAbfragen) {
    // The fixed seed gives the same rows in each run, so a mismatch can be repeated.
    std::mt19937 z(3);
    const char* const status[] = {"bestaetigt", "angebot", "storniert"};
    sql::Connection con = kern::db();
    for (int i = 0; i < 300; ++i) {
        const std::string an = "2024-07-0" + std::to_string(1 + z() % 3);
        const std::string ab = "2024-07-1" + std::to_string(z() % 3);
        const std::string nr = std::to_string(z() % 40);
        con.execute(
            "INSERT INTO bookings(house_id, guest_id, anreise, abreise, status, notizen) "
            "VALUES(?,?,?,?,?,?)",
            {z() % 2 ? h1 : h10, g, an, ab, status[z() % 3],
             "Aus Excel-Liste übernommen (x), Buchungsnr. " + nr +
                 (z() % 2 ? "\nNebenkostenabrechnung Nr. " + nr + " aus Excel: 1" : "")});
    }
    con.commit();
    // Must come after the inserts, because the object reads the bookings once and then answers
    // from memory.
    uebernahme::Aufenthalte a(con);
    // The lowest id wins, and 0 stands for no match; `id` below maps a null pointer to the same 0,
    // so misses compare equal too.
    auto erste = [&](const std::string& bedingung, const sql::Params& p) -> int64_t {
        const auto r =
            con.query_one("SELECT id FROM bookings WHERE " + bedingung + " ORDER BY id LIMIT 1", p);
        return r ? (*r)[0].as_int() : 0;
    };
    auto id = [](const uebernahme::Aufenthalt* x) { return x ? x->id : 0; };
    // Arrivals go up to the 4th and departures up to the 13th, one day past the inserted ones.
    // This covers stays with no match and those found by their arrival alone.
    for (int64_t h : {h1, h10})
        for (int t = 1; t <= 4; ++t)
            for (int u = 0; u <= 3; ++u) {
                const std::string an = "2024-07-0" + std::to_string(t);
                const std::string ab = "2024-07-1" + std::to_string(u);
                // The ranking is exact dates, then the same arrival, both without cancelled
                // bookings, then exact dates with any status. The third query can only find
                // cancelled ones, since the first has already failed.
                int64_t soll = erste(
                    "house_id=? AND anreise=? AND abreise=? AND status!='storniert'", {h, an, ab});
                if (!soll)
                    soll = erste("house_id=? AND anreise=? AND status!='storniert'", {h, an});
                if (!soll) soll = erste("house_id=? AND anreise=? AND abreise=?", {h, an, ab});
                EXPECT_EQ(id(a.nach_zeitraum(h, an, ab)), soll) << h << an << ab;
            }
    // Inserted numbers end at 39, so 40 to 44 have to give no match.
    for (int n = 0; n < 45; ++n) {
        const std::string nr = std::to_string(n);
        // The line break added to the notes lets a number at their very end count as finished,
        // while 4 still does not match 40.
        EXPECT_EQ(id(a.nach_buchungsnr(nr)),
                  erste("instr(notizen || char(10), 'Buchungsnr. ' || ? || char(10)) > 0", {nr}))
            << nr;
        // Here the words " aus Excel" close the number in the same way.
        EXPECT_EQ(
            id(a.nach_abrechnung(nr)),
            erste("instr(notizen, 'Nebenkostenabrechnung Nr. ' || ? || ' aus Excel') > 0", {nr}))
            << nr;
    }
}

}  // namespace
