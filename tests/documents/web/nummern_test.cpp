// Issuing documents through HTTP: numbers by kind and year, unknown addresses, deletion.
#include <gtest/gtest.h>

#include "tests/documents/web/umgebung.hpp"

using namespace dokumenttest;

namespace {

// A document already in the table before the test issues one. Number and date are set separately,
// because the year in the number and the year of the date may differ.
struct Vorhanden {
    const char* art;
    const char* nummer;
    const char* datum;
};

}  // namespace

// The rows fit one rule: within a kind, take the larger of the count of documents dated this year
// and the highest number bearing this year, then add one. The test's current date is 15.06.2025.
TEST(Nummern, FolgenDerZaehlregelUndBleibenEindeutig) {
    struct Fall {
        const char* name;
        std::vector<Vorhanden> vorher;
        const char* art;
        const char* erwartet;
    };
    // Count and highest number cover for each other. A-2024-005 dated 2025 counts as one, giving
    // 002. With 001 and 003 the count is 2 but the highest is 3, giving 004. G-2025-009 dated 2024
    // counts as none, yet its number still leads to 010.
    const Fall faelle[] = {
        {"first of the year; last year's does not count",
         {{"angebot", "A-2024-007", "2024-12-01"}},
         "angebot",
         "A-2025-001"},
        {"each kind its own sequence",
         {{"rechnung", "R-2025-001", "2025-02-01"}, {"nebenkosten", "N-2025-004", "2025-02-01"}},
         "angebot",
         "A-2025-001"},
        {"a date moved into this year counts here",
         {{"angebot", "A-2024-005", "2025-02-01"}},
         "angebot",
         "A-2025-002"},
        {"a gap from a deletion: the highest number wins over the count",
         {{"angebot", "A-2025-001", "2025-01-10"}, {"angebot", "A-2025-003", "2025-03-10"}},
         "angebot",
         "A-2025-004"},
        {"a number of another year under a moved date does not block",
         {{"gesamt", "G-2025-009", "2024-12-30"}},
         "gesamt",
         "G-2025-010"},
    };
    for (const Fall& f : faelle) {
        // Emptied for each row, since leftovers of the row before would raise both the count and
        // the highest number.
        leeren();
        const int64_t bid = buchung(haus("Düne"), gast("Anna Schulz"), "2025-08-01", "2025-08-08");
        for (const Vorhanden& v : f.vorher) dokument_zeile(bid, v.art, v.nummer, v.datum);
        Browser b;
        const auto r = b.post("/buchung/" + std::to_string(bid) + "/dokument/" + f.art);
        ASSERT_EQ(r.status, 302) << f.name;
        const int64_t did = dokument_id(r);
        // The redirect alone proves little, as a refused document also answers 302 but leads back
        // to the booking page. A document id in the address shows that one was issued.
        ASSERT_GT(did, 0) << f.name << " " << Browser::ort(r);
        const sql::Row d = dokument_von(did);
        EXPECT_EQ(d["nummer"].str(), f.erwartet) << f.name;
        EXPECT_EQ(d["datum"].str(), "2025-06-15") << f.name;
        EXPECT_EQ(d["versendet"].str(), "") << f.name;
        EXPECT_EQ(d["art"].str(), f.art) << f.name;
    }
}

// The middle of three offers is deleted, so 003 still stands while the count falls to two. The
// next number must step past the highest one left.
TEST(Nummern, NachLoeschenNieDoppelt) {
    leeren();
    const int64_t bid = buchung(haus("Düne"), gast("Anna Schulz"), "2025-08-01", "2025-08-08");
    Browser b;
    const std::string neu = "/buchung/" + std::to_string(bid) + "/dokument/angebot";
    std::vector<int64_t> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(dokument_id(b.post(neu)));
    EXPECT_EQ(dokument_von(ids[2])["nummer"].str(), "A-2025-003");

    const auto weg = b.post("/dokument/" + std::to_string(ids[1]) + "/loeschen");
    ASSERT_EQ(weg.status, 302);
    // The deleted document has no page any more, so the way back leads to its booking, where the
    // message appears.
    EXPECT_EQ(Browser::ort(weg), "/buchung/" + std::to_string(bid));
    EXPECT_TRUE(enthaelt(b.get(Browser::ort(weg)).body, "Dokument gelöscht."));
    EXPECT_FALSE(kern::q1("SELECT id FROM documents WHERE id=?", {ids[1]}));

    // The count alone would give A-2025-003 a second time: two invoices, one payment reference.
    const int64_t vierte = dokument_id(b.post(neu));
    EXPECT_EQ(dokument_von(vierte)["nummer"].str(), "A-2025-004");
    EXPECT_EQ(dokument_von(ids[0])["nummer"].str(), "A-2025-001") << "nothing renumbered";
}

// Three digits are a minimum width, not a limit: after 999 the number grows to four digits instead
// of being cut or starting again.
TEST(Nummern, TausendsteHatVierStellen) {
    leeren();
    const int64_t bid = buchung(haus("Düne"), gast("Anna Schulz"), "2025-08-01", "2025-08-08");
    {
        // All rows go through one connection and a single commit. The commit has to come before
        // the request below, because another connection does not see uncommitted rows.
        auto con = kern::db();
        for (int i = 1; i <= 999; ++i) {
            char nr[16];
            // Ten characters and the terminator fit into the 16 bytes, as i ends at 999.
            std::snprintf(nr, sizeof nr, "R-2025-%03d", i);
            con.execute(
                "INSERT INTO documents(booking_id, art, nummer, datum, daten) "
                "VALUES(?, 'rechnung', ?, '2025-01-02', '{}')",
                {bid, std::string(nr)});
        }
        con.commit();
    }
    Browser b;
    const int64_t did =
        dokument_id(b.post("/buchung/" + std::to_string(bid) + "/dokument/rechnung"));
    EXPECT_EQ(dokument_von(did)["nummer"].str(), "R-2025-1000");
}

// An address that names an unknown kind, booking, document or file must answer 404 without
// creating, rebuilding or deleting anything.
TEST(Nummern, UnbekanntesAntwortet404UndSchreibtNichts) {
    leeren();
    const int64_t bid = buchung(haus("Düne"), gast("Anna Schulz"), "2025-08-01", "2025-08-08");
    // The one stored document is the witness: it must be the only one at the end and still hold
    // its "{}" snapshot.
    const int64_t did = dokument_zeile(bid, "angebot", "A-2025-001", "2025-06-01");
    const std::string b_ = std::to_string(bid);
    struct Fall {
        const char* methode;
        std::string pfad;
    };
    // The unknown kind is tried on an existing booking and the known kind on a missing one, so
    // that each check has to work by itself. The terms address needs a folder without a German
    // file, since that file would answer for other languages too.
    const Fall faelle[] = {
        {"POST", "/buchung/" + b_ + "/dokument/entwurf"},
        {"POST", "/buchung/99999/dokument/angebot"},
        {"GET", "/dokument/99999"},
        {"POST", "/dokument/99999/aktualisieren"},
        {"POST", "/dokument/99999/loeschen"},
        {"GET", "/dokument/99999.pdf"},
        {"GET", "/buchung/99999/rechnung.pdf"},
        {"GET", "/buchung/" + b_ + "/entwurf.pdf"},
        {"POST", "/buchung/99999/position"},
        {"GET", "/agb/de.pdf"},
        {"GET", "/wasserzeichen/0.jpg"},
    };
    Browser b;
    for (const Fall& f : faelle) {
        const auto r = std::string(f.methode) == "GET" ? b.get(f.pfad) : b.post(f.pfad);
        EXPECT_EQ(r.status, 404) << f.methode << " " << f.pfad;
    }
    EXPECT_EQ(anzahl_dokumente(), 1);
    EXPECT_EQ(dokument_von(did)["daten"].str(), "{}");
    // a refused deletion leaves no message behind
    EXPECT_FALSE(enthaelt(b.get("/buchung/" + b_).body, "Dokument gelöscht."));
}

// Missing readings are something the user can put right, so both ways to a utility statement lead
// back to the meter section with a message instead of a 404.
TEST(Nummern, AbrechnungOhneZaehlerstaende) {
    leeren();
    const int64_t bid = buchung(haus("Düne"), gast("Anna Schulz"), "2025-08-01", "2025-08-08");
    const std::string b_ = std::to_string(bid);
    Browser b;
    // The booking-level PDF issues a document when none exists, so it has to refuse under the same
    // condition as the button on the page.
    for (const bool pdf : {false, true}) {
        const auto r = pdf ? b.get("/buchung/" + b_ + "/nebenkosten.pdf")
                           : b.post("/buchung/" + b_ + "/dokument/nebenkosten");
        ASSERT_EQ(r.status, 302);
        EXPECT_EQ(Browser::ort(r), "/buchung/" + b_ + "#verbrauch");
        // The page is read in each round, so the second round has to set its own message and
        // cannot pass on the one from the first.
        EXPECT_TRUE(enthaelt(b.get("/buchung/" + b_).body,
                             "Für die Nebenkostenabrechnung bitte zuerst die Zählerstände (Anreise "
                             "und Abreise) eintragen."));
    }
    EXPECT_EQ(anzahl_dokumente(), 0);
}
