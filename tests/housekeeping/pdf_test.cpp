// The housekeeping list read back with pdftotext: what the staff see of extended stays,
// notes, same-day changes, literal names, missing times and long lists.
#include <gtest/gtest.h>

#include "housekeeping/liste_pdf.hpp"
#include "tests/housekeeping/umgebung.hpp"
#include "tests/lib/pdf/pdf_probe.hpp"

namespace {

using namespace hktest;

// A stay that began before March as an offer, straight after another stay, extended by a
// block; the next guest arrives on its extended departure day.
void maerz() {
    leeren();
    einstellen("vermieter_name", "Anna Vermieterin");
    einstellen("vermieter_kontakt", "Tel 0171\nanna@example.org");
    einstellen("checkin_zeit", "15:00");
    einstellen("checkout_zeit", "10:00");
    const int64_t h = haus("Haus <Süd> & Co");
    // Departs on the day the next guest arrives and before 1 March, so the list must not show it.
    buchung(h, gast("Vorher"), "2025-02-20", "2025-02-25");
    // Arrives before the period but departs inside it, which earns the note that the stay is
    // already running. The status column replaces the default and brings the offer note.
    buchung(h, gast("Tom & Jerry <Ltd>", "0171 99", "", "Nederland"), "2025-02-25", "2025-03-08",
            {{"status", "angebot"}});
    // Joins directly onto the departure on the 8th, so the stay before it is shown as departing on
    // the 11th.
    buchung(h, gast("Eigen gebruik"), "2025-03-08", "2025-03-11");
    // Two children on top of the default two adults make the four guests that the tests look for.
    buchung(h, gast("Otto"), "2025-03-11", "2025-03-14",
            {{"kinder", 2}, {"flug_an", "KL 1"}, {"zeit_an", "9:30"}});
}

// The query is appended to parameters already there, so it has to begin with an ampersand. A wrong
// status is recorded, but the body is still returned.
std::string liste(const std::string& query) {
    Browser br;
    const auto r = br.get("/housekeeping.pdf?von=2025-03-01&bis=2025-03-31&angebote=1" + query);
    EXPECT_EQ(r.status, 200);
    return r.body;
}

// A missing text is recorded as a failure and npos comes back, so the caller carries on. The
// positions serve to check the order of texts in the list.
size_t pos(const std::string& s, const std::string& teil) {
    const size_t p = s.find(teil);
    EXPECT_NE(p, std::string::npos) << teil;
    return p;
}

TEST(ListePdf, DeutscheListe) {
    maerz();
    const std::string pdf = liste("&sprache=de");
    const std::string t = pdf_text(pdf);
    // The line break in the contact setting turns into the same dot separator that stands between
    // the other parts.
    EXPECT_TRUE(enthaelt(t,
                         "Zeitraum: Sa 01.03.2025 – Mo 31.03.2025 · Anna Vermieterin · Tel 0171 · "
                         "anna@example.org"))
        << t;
    EXPECT_TRUE(enthaelt(t, "Haus <Süd> & Co"));
    EXPECT_TRUE(enthaelt(t, "Tom & Jerry <Ltd>"));
    EXPECT_TRUE(enthaelt(t, "Di 11.03.2025"));  // the departure after the block
    EXPECT_FALSE(enthaelt(t, "Eigen gebruik"));
    EXPECT_FALSE(enthaelt(t, "Vorher"));
    EXPECT_TRUE(enthaelt(t, "2 (2 über 16)"));
    // Checked in two pieces, so it does not matter what the extracted text puts between them where
    // the cell wraps.
    EXPECT_TRUE(enthaelt(t, "4 (2 über 16, 2") && enthaelt(t, "Kinder)"));
    EXPECT_TRUE(enthaelt(t, "KL 1 Ankunft 9:30 Uhr"));
    // notes of the extended stay in their order: running, offer, same-day change
    const size_t laeuft = pos(t, "läuft bereits");
    const size_t angebot = pos(t, "noch nicht bestätigt");
    const size_t wechsel = pos(t, "Gästewechsel am selben Tag – Reinigung bis 15:00 Uhr fertig");
    EXPECT_LT(laeuft, angebot);
    EXPECT_LT(angebot, wechsel);
    // the schedule: the cleaning on the extended day with the next guest, then the last one
    const size_t plan = pos(t, "Reinigungsplan");
    EXPECT_LT(wechsel, plan);
    // The names already occur in the table of stays, so the schedule is cut off and searched
    // alone. Otherwise these checks could pass on the upper table.
    const std::string rest = t.substr(plan);
    EXPECT_TRUE(enthaelt(rest, "Tom & Jerry <Ltd> (2 Gäste)")) << rest;
    EXPECT_TRUE(enthaelt(rest, "Di 11.03.2025 – Otto (4 Gäste)"));
    EXPECT_TRUE(enthaelt(rest, "Flug KL 1, Ankunft 9:30 Uhr"));
    EXPECT_TRUE(enthaelt(rest, "keine weitere Buchung"));
    EXPECT_TRUE(enthaelt(t, "Erstellt am 10.03.2025"));
    EXPECT_TRUE(enthaelt(t, "Housekeeping-Liste · Seite 1"));
    const auto info = probe::info(pdf);
    EXPECT_EQ(info.at("Title"), "Housekeeping-Liste");
    EXPECT_EQ(info.at("Author"), "Anna Vermieterin");
    // A4 landscape in points. Only the first 14 characters are compared, which leaves the last
    // decimal and whatever follows it open.
    EXPECT_EQ(info.at("Page size").substr(0, 14), "841.89 x 595.2");
}

TEST(ListePdf, EnglischOhneCheckinZeit) {
    maerz();
    // Overrides the 15:00 that maerz() has just set, so the same-day note has no time to name.
    einstellen("checkin_zeit", "");
    const std::string t = pdf_text(liste("&sprache=en"));
    EXPECT_TRUE(enthaelt(t, "Period: Sat 03/01/2025 – Mon 03/31/2025")) << t;
    EXPECT_TRUE(enthaelt(t, "Same-day turnover – cleaning done by"));
    EXPECT_FALSE(enthaelt(t, "done by 15:00"));
    EXPECT_TRUE(enthaelt(t, "by 10:00"));  // check-out without a unit
    // The English text for the unit is empty, so the German word must not slip in anywhere.
    EXPECT_FALSE(enthaelt(t, "Uhr"));
    EXPECT_TRUE(enthaelt(t, "2 (2 over 16)"));
    EXPECT_TRUE(enthaelt(t, "children)"));
    EXPECT_TRUE(enthaelt(t, "Cleaning schedule"));
}

TEST(ListePdf, LangeListeWiederholtKoepfe) {
    leeren();
    const int64_t h = haus("A");
    for (int i = 0; i < 60; ++i) {
        // Sixty one-night stays back to back: the last arrives 59 days after 1 March, on 29 April,
        // which is also the end of the requested period.
        const text::Date an = text::Date{2025, 3, 1}.plus_days(i);
        buchung(h, gast("Gast " + std::to_string(i)), an.iso(), an.plus_days(1).iso());
    }
    Browser br;
    const std::string pdf =
        br.get("/housekeeping.pdf?von=2025-03-01&bis=2025-04-29&sprache=de").body;
    const int seiten = probe::pages(pdf);
    // The checks below read page two and the last page, so the test stops here if the list is too
    // short.
    ASSERT_GE(seiten, 3);
    const std::string zwei = probe::text(pdf, 2);
    // These column headings belong to the table of stays and must be repeated on its second page.
    EXPECT_TRUE(enthaelt(zwei, "Anreise") && enthaelt(zwei, "Kontakt")) << zwei;
    const std::string letzte = probe::text(pdf, seiten);
    // This heading belongs to the cleaning schedule, which ends the document and repeats its own
    // head.
    EXPECT_TRUE(enthaelt(letzte, "Nächste Anreise")) << letzte;
    EXPECT_TRUE(enthaelt(letzte, "Seite " + std::to_string(seiten)));
}

TEST(ListePdf, NotizKasten) {
    const text::Date von{2025, 3, 1}, bis{2025, 3, 31};
    // Calls the PDF writer directly with no houses. The note has outer blanks, both kinds of line
    // break and characters that would be special in markup.
    const std::string mit = housekeeping::erstellen({}, von, bis, "de", "V", "", "15:00", "10:00",
                                                    "  Zeile 1\r\nZeile <2> & 3\nZeile 4  ");
    EXPECT_EQ(probe::pages(mit), 1);
    // Uses the raw text, since pdf_text() would turn the line breaks under test into blanks.
    EXPECT_TRUE(enthaelt(probe::text(mit), "Zeile 1\nZeile <2> & 3\nZeile 4"));
    EXPECT_FALSE(enthaelt(pdf_text(mit), "Reinigungsplan"));
    // A note of nothing but white space and blank landlord details must still give a readable PDF.
    // The separator after the period stays even with nothing behind it.
    const std::string ohne = housekeeping::erstellen({}, von, bis, "de", "", "", "", "", " \n \n");
    EXPECT_TRUE(enthaelt(pdf_text(ohne), "Zeitraum: Sa 01.03.2025 – Mo 31.03.2025 ·"));
}

}  // namespace
