// Document PDFs through HTTP: headers and names, the stored snapshot, the booking-level route
// with its writes, cross-site refusal and render errors.
#include <gtest/gtest.h>

#include "documents/pdf_ausgabe.hpp"
#include "tests/documents/web/umgebung.hpp"
#include "tests/lib/pdf/pdf_probe.hpp"

using namespace dokumenttest;

// Name and headers of a stored document's PDF. The kind rechnung carries the title
// Buchungsbestätigung, and the plain filename is an ASCII form of the real one, with ä and ü
// reduced to a and u.
TEST(DokumentPdf, KoepfeUndDateinamen) {
    leeren();
    const int64_t bid =
        buchung(haus("Düne"), gast("Reisebüro Nord GmbH"), "2025-08-01", "2025-08-08");
    Browser b;
    const int64_t did =
        dokument_id(b.post("/buchung/" + std::to_string(bid) + "/dokument/rechnung"));
    const std::string pfad = "/dokument/" + std::to_string(did) + ".pdf";
    // the client decodes the percent escapes of filename* (lib/web's own test sees them)
    const std::string name =
        "filename=\"Buchungsbestatigung_R-2025-001_Reiseburo_Nord_GmbH.pdf\"; "
        "filename*=UTF-8''Buchungsbestätigung_R-2025-001_Reisebüro_Nord_GmbH.pdf";
    struct Fall {
        const char* abfrage;
        const char* art;
    };
    // Just the value 1 asks for a download; "true" is displayed inline like a request without the
    // parameter. The file name is the same in all three cases.
    for (const Fall& f : {Fall{"", "inline"}, Fall{"?download=1", "attachment"},
                          Fall{"?download=true", "inline"}}) {
        const auto r = b.get(pfad + f.abfrage);
        ASSERT_EQ(r.status, 200) << f.abfrage;
        EXPECT_EQ(r.get_header_value("Content-Type"), "application/pdf");
        EXPECT_EQ(r.get_header_value("Cache-Control"), "no-cache");
        EXPECT_EQ(r.get_header_value("Content-Disposition"), std::string(f.art) + "; " + name);
        EXPECT_EQ(r.get_header_value("Content-Length"), std::to_string(r.body.size()));
        // Searching backwards from position 0 can match at the very start only, so this checks
        // that the body begins with %PDF.
        EXPECT_EQ(r.body.rfind("%PDF", 0), 0u);
    }
}

// The name joins title, number and guest with underscores. Letters of any script, digits and
// hyphens stay, and each run of other characters becomes one underscore, with none left at the
// end.
TEST(DokumentPdf, Dateiname) {
    struct Fall {
        const char* titel;
        const char* nummer;
        const char* gast;
        const char* name;
    };
    // In "O'Neil & Søn, Ltd." the three characters between Neil and Søn become one underscore and
    // the final dot disappears. A guest name of nothing but punctuation is dropped together with
    // its separator, just like an empty one.
    const Fall faelle[] = {
        {"Buchungsbestätigung", "R-2025-004", "Reisebüro Nord GmbH",
         "Buchungsbestätigung_R-2025-004_Reisebüro_Nord_GmbH.pdf"},
        {"Buchungsbestätigung", "R-2025-004", "", "Buchungsbestätigung_R-2025-004.pdf"},
        {"Angebot", "A-2025-001", "…, & ./'", "Angebot_A-2025-001.pdf"},
        {"Quote", "A-2025-001", "O'Neil & Søn, Ltd.", "Quote_A-2025-001_O_Neil_Søn_Ltd.pdf"},
        {"Offerte", "A-2025-002", "Ζωή 王", "Offerte_A-2025-002_Ζωή_王.pdf"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(dokumente::pdf_dateiname(f.titel, f.nummer, f.gast), f.name) << f.gast;
}

// A stored document's PDF mixes two sources: the amounts come from the snapshot, while the
// validity date is worked out from the present setting each time.
TEST(DokumentPdf, GespeicherteZahlenAberAktuelleFrist) {
    leeren();
    const int64_t bid =
        buchung(haus("Düne", 100, 50), gast("Anna Schulz"), "2025-08-01", "2025-08-08");
    Browser b;
    const int64_t did =
        dokument_id(b.post("/buchung/" + std::to_string(bid) + "/dokument/angebot"));
    // Calculated afresh, the total would be 7 × 200 + 50 = 1450, which must not appear in the
    // text.
    kern::ex("UPDATE bookings SET preis_nacht=200 WHERE id=?", {bid});
    kern::einstellung_setzen("angebot_gueltig_tage", "30");
    const std::string text = probe::text(b.get("/dokument/" + std::to_string(did) + ".pdf").body);
    EXPECT_TRUE(enthaelt(text, "A-2025-001")) << text;
    EXPECT_TRUE(enthaelt(text, "750,00")) << text;
    EXPECT_FALSE(enthaelt(text, "1.450,00")) << text;
    EXPECT_TRUE(enthaelt(text, "15.07.2025")) << "valid 30 days from 15.06.2025\n" << text;
}

// The booking-level address always delivers a current document, so even a GET writes: it issues
// one if there is none and otherwise rebuilds the newest in place. The steps build on each other
// and follow the same row through did.
TEST(DokumentPdf, BuchungsebeneSchreibtVorDemAusliefern) {
    leeren();
    const int64_t gid = gast("Anna Schulz");
    const int64_t bid = buchung(haus("Düne"), gid, "2025-08-01", "2025-08-08");
    const std::string pfad = "/buchung/" + std::to_string(bid) + "/rechnung.pdf";
    Browser b;

    // No confirmation exists yet, so this first request issues R-2025-001 before it delivers the
    // PDF.
    auto r = b.get(pfad);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.get_header_value("Content-Type"), "application/pdf");
    EXPECT_TRUE(enthaelt(r.get_header_value("Content-Disposition"), "inline;"));
    ASSERT_EQ(anzahl_dokumente(), 1);
    const int64_t did = (*kern::q1("SELECT id FROM documents"))["id"].as_int();
    EXPECT_EQ(dokument_von(did)["nummer"].str(), "R-2025-001");

    // mailed meanwhile, its date moved and the price changed: same document, rebuilt
    kern::ex(
        "UPDATE documents SET versendet='12.06.2025 an anna@example.org', "
        "datum='2025-06-01' WHERE id=?",
        {did});
    // The rebuilt total is 7 × 110 + 50 = 820. Number, date and sent note set above must come
    // through unchanged.
    kern::ex("UPDATE bookings SET preis_nacht=110 WHERE id=?", {bid});
    // A POST works like the GET and may carry its options in the form, here the download switch.
    r = b.post(pfad, {{"download", "1"}});
    EXPECT_TRUE(enthaelt(r.get_header_value("Content-Disposition"), "attachment;"));
    EXPECT_EQ(anzahl_dokumente(), 1);
    sql::Row d = dokument_von(did);
    EXPECT_EQ(d["nummer"].str(), "R-2025-001");
    EXPECT_EQ(d["datum"].str(), "2025-06-01");
    EXPECT_EQ(d["versendet"].str(), "12.06.2025 an anna@example.org");
    EXPECT_EQ(daten_von(did)["tot"]["brutto"].get<double>(), 820.0);

    // the query wins over the form
    r = b.post(pfad + "?sprache=en", {{"sprache", "nl"}});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(daten_von(did)["sprache"], "en");
    EXPECT_EQ(dokument_von(did)["nummer"].str(), "R-2025-001");
    EXPECT_TRUE(enthaelt(r.get_header_value("Content-Disposition"),
                         "filename=\"Booking_confirmation_R-2025-001_Anna_Schulz.pdf\""));

    // With neu=1 a further document is issued instead of rebuilding the newest. The first must
    // keep its English snapshot, as a rebuild without a language would have turned it back to the
    // guest's.
    r = b.get(pfad + "?neu=1");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(anzahl_dokumente(), 2);
    EXPECT_TRUE(kern::q1("SELECT id FROM documents WHERE nummer='R-2025-002'"));
    EXPECT_EQ(daten_von(did)["sprache"], "en") << "`neu` leaves the older one alone";
}

// Since this GET writes, a link or embedded address on another site could issue documents. It is
// therefore refused on any one of three headers, before anything is stored.
TEST(DokumentPdf, FremdeSeitenDuerfenNichtSchreiben) {
    leeren();
    const int64_t bid = buchung(haus("Düne"), gast("Anna Schulz"), "2025-08-01", "2025-08-08");
    const std::string pfad = "/buchung/" + std::to_string(bid) + "/angebot.pdf";
    // A plain client sends the headers of the row and no page context of its own, so each answer
    // depends on the one header named there.
    httplib::Client c("127.0.0.1", port());
    struct Fall {
        const char* name;
        httplib::Headers kopf;
        int status;
    };
    // The refused rows come first, while the table is still empty, so a write by any of them would
    // show in the count. The last row uses the server's own address and port, which makes it the
    // same site.
    const Fall faelle[] = {
        {"link on another site", {{"Sec-Fetch-Site", "cross-site"}}, 403},
        {"referred by another site", {{"Referer", "http://boese.example/seite"}}, 403},
        {"foreign origin", {{"Origin", "http://boese.example"}}, 403},
        {"typed address", {{"Sec-Fetch-Site", "none"}}, 200},
        {"own page",
         {{"Referer", "http://127.0.0.1:" + std::to_string(port()) + "/buchung/1"}},
         200},
    };
    int64_t erwartet = 0;
    for (const Fall& f : faelle) {
        const auto r = c.Get(pfad, f.kopf);
        ASSERT_TRUE(r) << f.name;
        EXPECT_EQ(r->status, f.status) << f.name;
        // The first allowed request issues the document. Later ones rebuild that same row, so the
        // expected count stays at 1 and never rises further.
        if (f.status == 200) erwartet = 1;
        EXPECT_EQ(anzahl_dokumente(), erwartet) << f.name;
    }
    // reading a stored document stays open to links
    const int64_t did = (*kern::q1("SELECT id FROM documents"))["id"].as_int();
    // The document-level address delivers the stored snapshot without writing, so the same
    // cross-site header is no reason to refuse it.
    const auto r =
        c.Get("/dokument/" + std::to_string(did) + ".pdf", {{"Sec-Fetch-Site", "cross-site"}});
    EXPECT_EQ(r->status, 200);
}

// A stored snapshot that is none leads to the document's page, which asks for a refresh.
TEST(DokumentPdf, UnlesbarerSchnappschussFuehrtZurSeite) {
    leeren();
    const int64_t bid = buchung(haus("Düne"), gast("Anna Schulz"), "2025-08-01", "2025-08-08");
    Browser b;
    // Three ways to be unusable: valid JSON without content, text that does not parse, and an
    // object that has a language but no figures. None of them may end in a server error.
    for (const char* daten : {"{}", "{kaputt", R"({"sprache":"de","gast":{}})"}) {
        // The rows share a number but each gets its own id, and the redirect is checked against
        // that id.
        const int64_t did = dokument_zeile(bid, "rechnung", "R-2025-001", "2025-06-01", daten);
        const auto r = b.get("/dokument/" + std::to_string(did) + ".pdf");
        EXPECT_EQ(r.status, 302) << daten;
        EXPECT_EQ(Browser::ort(r), "/dokument/" + std::to_string(did)) << daten;
    }
}
