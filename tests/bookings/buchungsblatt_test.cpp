// The booking sheet: its record from the database and the PDF download.
#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>

#include "bookings/buchungsblatt_daten.hpp"
#include "core/einstellungen.hpp"
#include "tests/bookings/umgebung.hpp"
#include "tests/hilfe/datei.hpp"
#include "tests/hilfe/zeilen.hpp"

using namespace buchungstest;

namespace {

using json = nlohmann::ordered_json;

// Checks the record behind the booking sheet and the PDF made from it. woche() clears the data and
// creates one confirmed week with a single guest, which is why later updates of guests need no
// WHERE clause. daten() turns the current row into JSON, so a test changes columns, calls it again
// and compares. The download test goes through HTTP instead and has pdf_text() extract the words
// of the PDF.
int64_t woche() {
    leeren();
    const int64_t bid =
        buchung(haus("Seeblick", 100, 50, 0), gast("Anna Schulz"), "2025-08-01", "2025-08-08");
    kern::ex(
        "UPDATE bookings SET erwachsene=2, kinder=NULL, preis_nacht=95, endreinigung=50, "
        "anzahlung=200, preismodell=1 WHERE id=?",
        {bid});
    return bid;
}

// Reads the row anew on each call; a record fetched before an update does not show that update.
json daten(int64_t bid) {
    return buchungen::buchungsblatt_daten(*kern::q1("SELECT * FROM bookings WHERE id=?", {bid}));
}

// Hands the bytes to the external program pdftotext through a temporary file and collects what it
// prints. If the program cannot be run the result is empty, and the searches for text in the test
// fail.
std::string pdf_text(const std::string& pdf) {
    char name[] = "/tmp/tavelund-blatt-XXXXXX";
    // mkstemp replaces the X characters in name and creates the file; the descriptor is not needed
    // because the file is written by name.
    const int fd = mkstemp(name);
    close(fd);
    // The stream is a temporary that ends with this statement, so the content is flushed and
    // closed before pdftotext opens the file.
    std::ofstream(name, std::ios::binary) << pdf;
    std::string out;
    if (FILE* p = popen(("pdftotext -layout " + std::string(name) + " -").c_str(), "r")) {
        char puffer[4096];
        size_t n;
        while ((n = fread(puffer, 1, sizeof puffer, p)) > 0) out.append(puffer, n);
        pclose(p);
    }
    remove(name);
    return out;
}

}  // namespace

TEST(Buchungsblatt, Preisart) {
    const int64_t bid = woche();
    struct Fall {
        sql::Value pauschale, tagespauschale;
        std::string erwartet;
    };
    // 0 counts as not set, just like null. If both a flat price and a day rate are stored, the
    // flat price wins. The price per day is the booking's own 95, not the 100 of the house.
    for (const auto& f :
         std::vector<Fall>{{0.0, 0.0, "Preis pro Tag 95,00\u00a0€ (für 2 Personen)"},
                           {nullptr, nullptr, "Preis pro Tag 95,00\u00a0€ (für 2 Personen)"},
                           {900.0, 55.0, "Pauschalpreis für den Aufenthalt"},
                           {nullptr, 55.5, "Langzeit-Tagespauschale 55,50\u00a0€ pro Tag"}}) {
        // Both columns are written for each case, so nothing remains from the one before.
        kern::ex("UPDATE bookings SET pauschale=?, tagespauschale=? WHERE id=?",
                 {f.pauschale, f.tagespauschale, bid});
        EXPECT_EQ(daten(bid)["preisart"], f.erwartet);
    }
}

TEST(Buchungsblatt, ZahlungenZaehlerUndSprache) {
    const int64_t bid = woche();
    json x = daten(bid);
    // Fixes the number of fields: adding or dropping one in the record requires a change here.
    EXPECT_EQ(x.size(), 33u);
    EXPECT_EQ(x["status"], "Bestätigt");
    // The column is null in the database and must arrive as 0.
    EXPECT_EQ(x["kinder"], 0);
    EXPECT_EQ(x["sprache"], "Deutsch");
    EXPECT_EQ(x["zaehler"], json::array());
    EXPECT_EQ(x["nk"], nullptr);
    EXPECT_EQ(x["nk_hinweis"], "Zählerstände bei Anreise und Abreise noch nicht erfasst.");
    ASSERT_EQ(x["zahlungen"].size(), 2u);
    EXPECT_EQ(x["zahlungen"][0]["label"], "Nebenkosten-Vorauszahlung");
    EXPECT_EQ(x["vorauszahlung"], 200.0);
    EXPECT_EQ(x["zahlungen"][1]["label"], "Miete");
    // The rent row carries the full gross amount; the advance of 200 is not taken off it.
    EXPECT_EQ(x["zahlungen"][1]["betrag"], x["tot"]["brutto"]);

    // Deposit 0: left out unless paid; a paid rest keeps its amount and is never overdue.
    kern::ex(
        "UPDATE bookings SET anzahlung=0, rest_bezahlt='2025-06-01', rest_frist='2025-06-01', "
        "strom_start=100, strom_ende=150 WHERE id=?",
        {bid});
    kern::ex("UPDATE guests SET sprache='fr'");
    x = daten(bid);
    // Only the rent is left, so it moves from index 1 to index 0.
    ASSERT_EQ(x["zahlungen"].size(), 1u);
    EXPECT_EQ(x["zahlungen"][0]["bezahlt"], "2025-06-01");
    EXPECT_EQ(x["zahlungen"][0]["ueberfaellig"], false);
    // A language without a label in the record gives an empty text, not its code.
    EXPECT_EQ(x["sprache"], "");
    // Only electricity has both readings. One complete meter is enough to list it and to drop the
    // hint about missing readings.
    ASSERT_EQ(x["zaehler"].size(), 1u);
    EXPECT_EQ(x["zaehler"][0]["name"], "Strom");
    EXPECT_EQ(x["nk_hinweis"], "");
    kern::ex("UPDATE bookings SET anzahlung_bezahlt='2025-06-02' WHERE id=?", {bid});
    // The paid date brings the deposit row back with amount 0, which puts the rent at index 1
    // again for the checks below.
    EXPECT_EQ(daten(bid)["zahlungen"][0]["betrag"], 0.0);

    // Due yesterday is overdue, due today is not (today is 15.06.2025).
    for (const auto& [frist, ueber] :
         std::vector<std::pair<std::string, bool>>{{"2025-06-14", true}, {"2025-06-15", false}}) {
        // An empty text as paid date counts as unpaid, the same as null.
        kern::ex("UPDATE bookings SET rest_bezahlt='', rest_frist=? WHERE id=?", {frist, bid});
        EXPECT_EQ(daten(bid)["zahlungen"][1]["ueberfaellig"], ueber) << frist;
    }

    // Deposit mode: plain labels, no advance, no statement.
    kern::einstellung_setzen("anzahlung_modus", "anzahlung");
    // Both meters are complete now, so the missing statement is due to the mode and not to missing
    // readings.
    kern::ex("UPDATE bookings SET anzahlung=100, wasser_start=1, wasser_ende=2 WHERE id=?", {bid});
    x = daten(bid);
    EXPECT_EQ(x["zahlungen"][0]["label"], "Anzahlung");
    EXPECT_EQ(x["zahlungen"][1]["label"], "Restzahlung");
    EXPECT_EQ(x["vorauszahlung"], 0.0);
    EXPECT_EQ(x["nk"], nullptr);
}

TEST(Buchungsblatt, DokumenteAeltesteZuerst) {
    const int64_t bid = woche();
    // All three carry the same date, so the order of creation has to decide. The names show that
    // the stored kind "rechnung" is displayed as "Buchungsbestätigung".
    for (const char* art : {"rechnung", "angebot", "gesamt"})
        testhilfe::dokument_anlegen(bid, art, std::string("N-") + art, "2025-06-01");
    const json d = daten(bid)["dokumente"];
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0]["art"], "Buchungsbestätigung");
    EXPECT_EQ(d[1]["art"], "Angebot");
    EXPECT_EQ(d[2]["art"], "Gesamtrechnung");
}

TEST(Buchungsblatt, Herunterladen) {
    const int64_t bid = woche();
    // The doubled quote is SQL escaping for one apostrophe. In the file name a run of other
    // characters becomes a single underscore and none is left at the end: "d'Arc  & Co." turns
    // into "d_Arc_Co", while the "ë" is kept.
    kern::ex("UPDATE guests SET name='Zoë d''Arc  & Co.'");
    Browser b;
    const std::string pfad = "/buchung/" + std::to_string(bid) + "/uebersicht.pdf";
    const auto inline_ = b.get(pfad);
    ASSERT_EQ(inline_.status, 200);
    EXPECT_EQ(inline_.get_header_value("Content-Type"), "application/pdf");
    const std::string kopf = inline_.get_header_value("Content-Disposition");
    EXPECT_EQ(kopf.rfind("inline;", 0), 0u) << kopf;
    EXPECT_NE(kopf.find("Buchung_" + std::to_string(bid) + "_Zoë_d_Arc_Co.pdf"), std::string::npos)
        << kopf;
    EXPECT_EQ(
        b.get(pfad + "?download=1").get_header_value("Content-Disposition").rfind("attachment;", 0),
        0u);
    // Only the value 1 asks for a download; any other text, such as "ja" here, leaves the PDF
    // inline.
    EXPECT_EQ(
        b.get(pfad + "?download=ja").get_header_value("Content-Disposition").rfind("inline;", 0),
        0u);
    const std::string text = pdf_text(inline_.body);
    EXPECT_NE(text.find("Zoë d'Arc"), std::string::npos) << text;
    EXPECT_NE(text.find("01.08.2025"), std::string::npos) << text;
    // The total: 7 × 95 = 665, plus 50 cleaning, plus 46,55 levy (7 % of 665).
    EXPECT_NE(text.find("761,55"), std::string::npos) << text;

    // A name with no usable character leaves just the number, without a trailing underscore.
    kern::ex("UPDATE guests SET name='!!!'");
    EXPECT_NE(b.get(pfad)
                  .get_header_value("Content-Disposition")
                  .find("\"Buchung_" + std::to_string(bid) + ".pdf\""),
              std::string::npos);
    EXPECT_EQ(b.get("/buchung/4711/uebersicht.pdf").status, 404);
}
