// Extra positions, day rate and flat price: what is stored, the messages, and the way back
// to a document (rebuilt at once) or to the booking page.
#include <gtest/gtest.h>

#include "tests/documents/web/umgebung.hpp"

using namespace dokumenttest;

namespace {

// Writes the stored positions as text, one line each in the order type, text, quantity, price,
// sort. Sorting by id after sort keeps lines saved together in the order they were inserted.
std::string zeilen(int64_t bid) {
    std::string out;
    for (const auto& p :
         kern::q("SELECT * FROM positionen WHERE booking_id=? ORDER BY sort, id", {bid}))
        out += p["typ"].str() + "|" + p["text"].str() + "|" + p["menge"].str() + "|" +
               p["preis"].str() + "|" + p["sort"].str() + "\n";
    return out;
}

// One line of the position form. A form with several lines repeats these four names, and the
// server puts the lines together by their place among equal names.
httplib::Params zeile(const char* typ, const char* text, const char* menge, const char* preis) {
    return {{"pos_typ", typ}, {"pos_text", text}, {"pos_menge", menge}, {"pos_preis", preis}};
}

// Joins two forms. The parameters are a multimap, which inserts equal names behind those already
// there, so the lines keep their order; a map with unique names would lose all but the first.
httplib::Params und(httplib::Params a, const httplib::Params& b) {
    a.insert(b.begin(), b.end());
    return a;
}

}  // namespace

// Several form lines are read in one request. A line with neither a text nor a readable amount is
// skipped, and if none is left the user is asked for an amount.
TEST(Positionen, HinzufuegenLiestZeilenInFormularfolge) {
    leeren();
    const int64_t bid = buchung(haus("Düne"), gast("Anna Schulz"), "2025-08-01", "2025-08-08");
    const std::string pfad = "/buchung/" + std::to_string(bid) + "/position";
    Browser b;

    // The first line has a blank for its text and no price, the second no text and the price "x".
    // Neither can be stored, so the table stays empty.
    auto r = b.post(pfad, und(zeile("zuschlag", " ", "", ""), zeile("rabatt", "", "2", "x")));
    EXPECT_EQ(Browser::ort(r), "/buchung/" + std::to_string(bid) + "#kosten");
    EXPECT_TRUE(
        enthaelt(b.get("/buchung/" + std::to_string(bid)).body, "Bitte einen Betrag eingeben."));
    EXPECT_EQ(zeilen(bid), "");

    // Existing lines take sort 0 to 2. The new ones all receive 3, the next free value, and their
    // order among themselves then rests on the id.
    for (int sort = 0; sort < 3; ++sort)
        kern::ex(
            "INSERT INTO positionen(booking_id, typ, text, menge, preis, sort) "
            "VALUES(?, 'zuschlag', 'alt', 1, 1, ?)",
            {bid, sort});
    httplib::Params f;
    // Each line tries one reading rule. Texts are trimmed, and an empty or unreadable quantity
    // becomes 1. A surcharge of -20 turns into a discount of 20, and a percentage always has
    // quantity 1, so the 3 is dropped.
    for (const auto& z :
         {zeile("zuschlag", " Haustier ", "", ""), zeile("zuschlag", "Gutschrift", "1", "-20"),
          zeile("rabatt_prozent", "Stammgast", "3", "10"),
          zeile("gutschein", "Transfer", "0", "12,50"),
          zeile("rabatt", "Tausend", "x", "1.234,50")})
        f = und(f, z);
    r = b.post(pfad, f);
    EXPECT_TRUE(enthaelt(b.get(Browser::ort(r)).body, "Position hinzugefügt."));
    // The unknown type gutschein is stored as a surcharge, and its quantity 0 is kept because it
    // was really entered. A decimal comma is read, 12,50 as 12.5, but 1.234,50 is not taken as a
    // number and gives 0; its text is enough to keep the line.
    EXPECT_EQ(zeilen(bid),
              "zuschlag|alt|1|1|0\nzuschlag|alt|1|1|1\nzuschlag|alt|1|1|2\n"
              "zuschlag|Haustier|1|0|3\n"
              "rabatt|Gutschrift|1|20|3\n"
              "rabatt_prozent|Stammgast|1|10|3\n"
              "zuschlag|Transfer|0|12.5|3\n"
              "rabatt|Tausend|1|0|3\n");
}

// The position id in the address is not enough: the line must also belong to the booking named
// there.
TEST(Positionen, LoeschenNurInDerEigenenBuchung) {
    leeren();
    const int64_t hid = haus("Düne");
    const int64_t eins = buchung(hid, gast("Anna Schulz"), "2025-08-01", "2025-08-08");
    const int64_t zwei = buchung(hid, gast("Jan de Vries"), "2025-09-01", "2025-09-08");
    const int64_t pid = kern::ex(
        "INSERT INTO positionen(booking_id, typ, text) VALUES(?, 'zuschlag', 'x')", {zwei});
    Browser b;
    // The position belongs to the second booking but is addressed through the first. The answer is
    // the usual message, so only the query below shows that the row is still there.
    const auto r = b.post("/buchung/" + std::to_string(eins) + "/position/" + std::to_string(pid) +
                          "/loeschen");
    EXPECT_TRUE(enthaelt(b.get(Browser::ort(r)).body, "Position entfernt."));
    EXPECT_TRUE(kern::q1("SELECT id FROM positionen WHERE id=?", {pid}));
    // The same id through its own booking does delete it, which proves that the id was right in
    // the first attempt.
    b.post("/buchung/" + std::to_string(zwei) + "/position/" + std::to_string(pid) + "/loeschen");
    EXPECT_FALSE(kern::q1("SELECT id FROM positionen WHERE id=?", {pid}));
}

// Both prices work alike: a readable amount above zero is stored, and anything else removes the
// price and returns to the nightly rate. The answer leads to the costs section of the booking
// page.
TEST(Positionen, TagespauschaleUndPauschalpreis) {
    leeren();
    const int64_t bid = buchung(haus("Düne"), gast("Anna Schulz"), "2025-08-01", "2025-08-08");
    const std::string b_ = std::to_string(bid);
    struct Fall {
        const char* feld;
        httplib::Params form;
        const char* gespeichert;
        const char* meldung;
    };
    // The order matters, as the booking is not emptied between rows: 85 has to be there for the 0
    // to remove, and 1234.5 for the row after it. The field entfernen wins over an amount sent
    // along. 1.234,50 is not read as a number, and 1e999 is beyond the range of a double, so both
    // remove the price.
    const Fall faelle[] = {
        {"tagespauschale",
         {{"tagespauschale", "85"}},
         "85",
         "Langzeit-Tagespauschale 85,00\u00a0€ pro Tag gesetzt."},
        {"tagespauschale",
         {{"tagespauschale", "0"}},
         "",
         "Tagespauschale entfernt – es gilt wieder der Preis pro Nacht."},
        {"tagespauschale",
         {{"tagespauschale", "-5"}},
         "",
         "Tagespauschale entfernt – es gilt wieder der Preis pro Nacht."},
        {"tagespauschale",
         {{"tagespauschale", "90"}, {"entfernen", "1"}},
         "",
         "Tagespauschale entfernt – es gilt wieder der Preis pro Nacht."},
        {"pauschale",
         {{"pauschale", "1234,5"}},
         "1234.5",
         "Pauschalpreis 1.234,50\u00a0€ gesetzt."},
        {"pauschale",
         {{"pauschale", "1.234,50"}},
         "",
         "Pauschalpreis entfernt – es gilt wieder der Preis pro Nacht."},
        {"pauschale",
         {{"pauschale", "1e999"}},
         "",
         "Pauschalpreis entfernt – es gilt wieder der Preis pro Nacht."},
    };
    Browser b;
    for (const Fall& f : faelle) {
        const auto r = b.post("/buchung/" + b_ + "/" + f.feld, f.form);
        EXPECT_EQ(Browser::ort(r), "/buchung/" + b_ + "#kosten") << f.meldung;
        EXPECT_TRUE(enthaelt(b.get("/buchung/" + b_).body, f.meldung)) << f.meldung;
        // The field name serves as address, form field and column alike, so a new row needs a name
        // that is valid for all three.
        const auto v =
            kern::q1(std::string("SELECT ") + f.feld + " v FROM bookings WHERE id=?", {bid});
        EXPECT_EQ((*v)["v"].str(), f.gespeichert) << f.meldung;
    }
}

// The field dokument names the page a change came from. If it is a document of this booking, that
// one is rebuilt and shown again; otherwise the change is stored and the answer leads to the
// booking page.
TEST(Positionen, VonDerDokumentseiteWirdDiesesDokumentNeuGebaut) {
    leeren();
    const int64_t hid = haus("Düne", 100, 50);
    const int64_t bid = buchung(hid, gast("Anna Schulz"), "2025-08-01", "2025-08-08");
    const int64_t fremd = buchung(hid, gast("Jan de Vries"), "2025-09-01", "2025-09-08");
    const std::string b_ = std::to_string(bid);
    Browser b;
    const int64_t angebot =
        dokument_id(b.post("/buchung/" + b_ + "/dokument/angebot", {{"sprache", "en"}}));
    const int64_t rechnung = dokument_id(b.post("/buchung/" + b_ + "/dokument/rechnung"));
    const int64_t anderes =
        dokument_id(b.post("/buchung/" + std::to_string(fremd) + "/dokument/angebot"));
    // The confirmation is not named in the next request, so its raw snapshot must stay exactly as
    // it is here.
    const std::string rechnung_vorher = dokument_von(rechnung)["daten"].str();

    // The offer becomes 7 × 100 + 50 + 40 = 790 and stays English, although the request says
    // nothing about the language.
    auto r =
        b.post("/buchung/" + b_ + "/position", und(zeile("zuschlag", "Airport transfer", "1", "40"),
                                                   {{"dokument", std::to_string(angebot)}}));
    EXPECT_EQ(Browser::ort(r), "/dokument/" + std::to_string(angebot) + "#positionen");
    const json x = daten_von(angebot);
    EXPECT_EQ(x["sprache"], "en") << "rebuilt in its stored language";
    EXPECT_EQ(x["tot"]["brutto"].get<double>(), 790.0);
    EXPECT_EQ(dokument_von(rechnung)["daten"].str(), rechnung_vorher) << "only the named one";

    // Not a number, empty, a document of another booking and an id that does not exist: none may
    // lead to a document or rebuild one, least of all the other guest's.
    for (const std::string& feld :
         {std::string("abc"), std::string(""), std::to_string(anderes), std::string("99999")}) {
        r = b.post("/buchung/" + b_ + "/pauschale", {{"pauschale", "500"}, {"dokument", feld}});
        EXPECT_EQ(Browser::ort(r), "/buchung/" + b_ + "#kosten") << feld;
    }
    EXPECT_EQ(dokument_von(rechnung)["daten"].str(), rechnung_vorher);
    // The other booking's offer keeps 7 × 100 + 50 = 750. Had it been rebuilt with the flat price,
    // the total would have changed.
    EXPECT_EQ(daten_von(anderes)["tot"]["brutto"].get<double>(), 750.0);

    // clearing the flat price from the confirmation's page rebuilds the confirmation
    r = b.post("/buchung/" + b_ + "/pauschale",
               {{"entfernen", "1"}, {"dokument", std::to_string(rechnung)}});
    EXPECT_EQ(Browser::ort(r), "/dokument/" + std::to_string(rechnung) + "#positionen");
    // Before this step the confirmation still held 750, from before the transfer was added. The
    // 790 shows that it was rebuilt, with the 40 included and the flat price of 500 gone.
    EXPECT_EQ(daten_von(rechnung)["tot"]["brutto"].get<double>(), 790.0);
}
