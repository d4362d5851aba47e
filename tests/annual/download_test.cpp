// GET /jahresuebersicht.pdf through HTTP; the PDFs read back with pdftotext and pdftoppm.
// Today is 15.06.2025.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "annual/jahresuebersicht.hpp"
#include "tests/annual/umgebung.hpp"
#include "tests/lib/pdf/pdf_probe.hpp"

using namespace jahrtest;
using probe::flat;

namespace {

bool enthaelt(const std::string& s, const std::string& t) {
    return s.find(t) != std::string::npos;
}

// Text without any white space, for texts that the layout may wrap.
std::string dicht(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\f') out += c;
    return out;
}

// The parts of one response that the tests compare. holen() fills the members by position, so
// their order here must stay status, type, disposition, body.
struct Pdf {
    int status = 0;
    std::string typ, disposition, body;
};

// Each call makes its own Browser, so nothing kept in one client object reaches the next request.
Pdf holen(const std::string& pfad) {
    Browser b;
    const auto r = b.get(pfad);
    return {r.status, r.get_header_value("Content-Type"), r.get_header_value("Content-Disposition"),
            r.body};
}

// Replaces the value when the key already has a row, so a test can set a key whether or not a
// default is stored for it.
void einstellung(const std::string& key, const std::string& value) {
    kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES(?,?)", {key, value});
}

// Each row sends one query and checks type, disposition, file name and the title inside the PDF.
// The years 2000 and 2100 are the accepted limits; anything outside them or not made of digits
// alone falls back to the current year, 2025. None of these inputs may lead to an error status.
// Only the exact value 1 for download turns inline into attachment.
TEST(Download, ArgumenteUndDateinamen) {
    // The queries below name the houses as 1, 2 and 3, so the ids have to start again at 1 here
    // and the houses must be created in this order.
    leeren();
    haus("Haus am See");
    // In the file name a run of other characters becomes one underscore: both bytes of ö give
    // M_we, and the blank, ampersand and blank give a single underscore before Meer. The next
    // house ends in an underscore because its closing bracket is replaced as well.
    haus("Haus Möwe & Meer");
    haus("Haus (Nord)");
    // Thirty digits do not fit into 64 bits. As a year this must fall back to 2025, and as a house
    // it must match none, without wrapping round to some valid number.
    const std::string dreissig(30, '9');
    // Also thirty characters long, but with the value 2024. It must be accepted, so the value
    // decides and not the length.
    const std::string null_2024 = std::string(26, '0') + "2024";
    const struct {
        std::string query;
        std::string datei;
        bool anhang;
        int jahr;
    } faelle[] = {
        {"", "Jahresuebersicht_2025.pdf", false, 2025},
        {"?jahr=2000", "Jahresuebersicht_2000.pdf", false, 2000},
        {"?jahr=2100", "Jahresuebersicht_2100.pdf", false, 2100},
        {"?jahr=1999", "Jahresuebersicht_2025.pdf", false, 2025},
        {"?jahr=2101", "Jahresuebersicht_2025.pdf", false, 2025},
        {"?jahr=20x5", "Jahresuebersicht_2025.pdf", false, 2025},
        {"?jahr=2024.0", "Jahresuebersicht_2025.pdf", false, 2025},
        {"?jahr=", "Jahresuebersicht_2025.pdf", false, 2025},
        {"?jahr=%202024", "Jahresuebersicht_2025.pdf", false, 2025},
        {"?jahr=02024", "Jahresuebersicht_2024.pdf", false, 2024},
        {"?jahr=" + null_2024, "Jahresuebersicht_2024.pdf", false, 2024},
        {"?jahr=" + dreissig, "Jahresuebersicht_2025.pdf", false, 2025},
        {"?haus=1", "Jahresuebersicht_2025_Haus_am_See.pdf", false, 2025},
        {"?haus=2", "Jahresuebersicht_2025_Haus_M_we_Meer.pdf", false, 2025},
        {"?haus=3&jahr=2024", "Jahresuebersicht_2024_Haus_Nord_.pdf", false, 2024},
        {"?haus=01", "Jahresuebersicht_2025_Haus_am_See.pdf", false, 2025},
        {"?haus=99", "Jahresuebersicht_2025.pdf", false, 2025},
        {"?haus=abc", "Jahresuebersicht_2025.pdf", false, 2025},
        {"?haus=" + dreissig, "Jahresuebersicht_2025.pdf", false, 2025},
        {"?download=1", "Jahresuebersicht_2025.pdf", true, 2025},
        {"?download=true", "Jahresuebersicht_2025.pdf", false, 2025},
        {"?download=yes", "Jahresuebersicht_2025.pdf", false, 2025},
        {"?download=0", "Jahresuebersicht_2025.pdf", false, 2025},
        {"?haus=2&download=1", "Jahresuebersicht_2025_Haus_M_we_Meer.pdf", true, 2025},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.query);
        const Pdf p = holen("/jahresuebersicht.pdf" + f.query);
        ASSERT_EQ(p.status, 200);
        EXPECT_EQ(p.typ, "application/pdf");
        EXPECT_EQ(p.disposition, std::string(f.anhang ? "attachment" : "inline") + "; filename=\"" +
                                     f.datei + "\"");
        // The title is checked apart from the file name, so a year that reached only one of the
        // two would show up here.
        EXPECT_EQ(probe::info(p.body)["Title"], "Jahresübersicht " + std::to_string(f.jahr));
    }
    // all houses, one house, or none
    EXPECT_EQ(probe::pages(holen("/jahresuebersicht.pdf?haus=abc").body), 3);
    // The leading zero is ignored, so 02 selects the second house, and the first one must not
    // appear in the text.
    const std::string eins = probe::text(holen("/jahresuebersicht.pdf?haus=02").body);
    EXPECT_TRUE(enthaelt(eins, "Haus Möwe & Meer"));
    EXPECT_FALSE(enthaelt(eins, "Haus am See"));
    // A number without a matching house selects nothing, while text that is no number, such as abc
    // above, selects all three houses.
    const std::string keins = holen("/jahresuebersicht.pdf?haus=" + dreissig).body;
    EXPECT_EQ(probe::pages(keins), 1);
    // Full equality instead of a search: the single page holds the footer and nothing else.
    EXPECT_EQ(flat(probe::text(keins)), "Erstellt am 15.06.2025 Jahresübersicht 2025 · Seite 1 ");
}

// Names and settings carry angle brackets and ampersands, which must come out literally both in
// the page text and in the PDF's metadata.
TEST(Download, KopfKennzahlenUndListe) {
    leeren();
    einstellung("vermieter_name", "Tom & <Jerry>");
    // The line break inside the setting is printed as a middle dot between the two parts.
    einstellung("vermieter_kontakt", "Tel. 0171 123\r\nmail@example.org");
    const int64_t h = haus("Haus <Düne> & Meer", "#B45309");
    const int64_t g = gast("Jan <de> Vries & Co");
    // Six nights, of which 28 to 31 December belong to 2024 and 1 and 2 January to 2025. The
    // deposit is paid, the rest is open.
    const int64_t wechsel = buchung(h, g, "2024-12-28", "2025-01-03");
    setzen(wechsel, "preis_nacht=100, anzahlung=100, anzahlung_bezahlt='2024-11-05'");
    // Four nights, all in 2025. The deposit of 0 is printed as a dash, and the children set to
    // NULL leave the guest count at the 3 adults.
    const int64_t ohne_anz = buchung(h, g, "2025-03-03", "2025-03-07");
    setzen(ohne_anz,
           "preis_nacht=100, anzahlung=0, rest_bezahlt='2025-03-01', erwachsene=3, "
           "kinder=NULL");
    const int64_t angebot = buchung(h, g, "2025-05-01", "2025-05-03", "angebot");
    sperre(h, "2025-02-10", "2025-02-11", "Micazu");

    const std::string pdf = holen("/jahresuebersicht.pdf?jahr=2025").body;
    const std::string t = flat(probe::text(pdf));
    EXPECT_EQ(probe::info(pdf)["Author"], "Tom & <Jerry>");
    // The key figures follow from the rows above. Nights: 2 of the New Year stay plus 4 in March
    // give 6, and the offer in May adds none. The block from 10 to 11 February is one night. One
    // deposit is open (March) and one rest (New Year). The texts are searched one by one, so their
    // order on the page is not checked.
    for (const std::string& teil : std::vector<std::string>{
             "Jahresübersicht 2025 – Haus <Düne> & Meer",
             "Tom & <Jerry>",
             "Tel. 0171 123 · mail@example.org",
             "6 von 365",
             "1 Tage",
             "1 Anz. · 1 Rest",
             "Reisepreise (Anreise 2025)",
             "bestätigt Angebot gesperrt Wochenende frei Anreisetag (Strich links)",
             "Jan <de> Vries & Co",
             "#" + std::to_string(wechsel),
             "28.12.2024 03.01.2025 6 2",
             "✓ 05.11.24 offen",
             "03.03.2025 07.03.2025 4 4 3 bestätigt hier",
             "– ✓ 01.03.25",
             "Angebot hier",
             "Erstellt am 15.06.2025",
             "Jahresübersicht 2025 · Seite 1",
         })
        EXPECT_TRUE(enthaelt(t, teil)) << teil << "\n" << t;
    EXPECT_FALSE(enthaelt(t, "&amp;"));
    // the key figure's label, the open rest of the stay across New Year and of the offer
    EXPECT_EQ(probe::count(t, "offen"), 3u);

    // the same stay seen from 2024, a leap year
    const std::string vorjahr = flat(probe::text(holen("/jahresuebersicht.pdf?jahr=2024").body));
    // Only the four December nights count here, while the list still shows the full length of 6
    // beside them.
    EXPECT_TRUE(enthaelt(vorjahr, "4 von 366")) << vorjahr;
    EXPECT_TRUE(enthaelt(vorjahr, "28.12.2024 03.01.2025 6 4")) << vorjahr;
    // The deposit of the New Year stay is paid and its rest is not, and no other stay touches
    // 2024.
    EXPECT_TRUE(enthaelt(vorjahr, "0 Anz. · 1 Rest")) << vorjahr;
    EXPECT_FALSE(enthaelt(vorjahr, "Angebot hier")) << vorjahr;
    (void)angebot;
}

TEST(Download, LeeresJahrMitFussnote) {
    leeren();
    haus("Leer");
    const std::string pdf = holen("/jahresuebersicht.pdf?jahr=2030").body;
    const std::string t = probe::text(pdf);
    EXPECT_TRUE(enthaelt(dicht(t), "KeineBuchungenin2030.")) << t;
    // The nights figure "0 von 365" and the occupancy "0 %" stand next to each other and run
    // together once the white space is gone.
    EXPECT_TRUE(enthaelt(dicht(t), "0von3650%")) << t;
    EXPECT_TRUE(enthaelt(flat(t), "0 Anz. · 0 Rest")) << t;
    EXPECT_TRUE(enthaelt(flat(t),
                         "Tage = Übernachtungen. „davon 2030“ zählt nur die Übernachtungen in "
                         "diesem Jahr; Reisepreise in den Kennzahlen: bestätigte Buchungen mit "
                         "Anreise 2030."))
        << t;
    EXPECT_EQ(probe::pages(pdf), 1);
}

// Sixty stays overflow the first page, so this covers the repeated table header, the page numbers
// and the page break before the next house.
TEST(Download, JedesHausAufNeuerSeiteUndKopfzeileWiederholt) {
    leeren();
    const int64_t voll = haus("Voll");
    const int64_t zwei = haus("Zweites Haus");
    const int64_t g = gast("Gast");
    std::vector<int64_t> ids;
    text::Date d{2025, 1, 1};
    // Five nights and one free night per step. The last arrival is 354 days after 1 January, on 21
    // December, so all sixty stays lie wholly within 2025.
    for (int i = 0; i < 60; ++i, d = d.plus_days(6))
        ids.push_back(buchung(voll, g, d.iso(), d.plus_days(5).iso()));
    buchung(zwei, g, "2025-07-01", "2025-07-05");

    const std::string pdf = holen("/jahresuebersicht.pdf?jahr=2025").body;
    const int seiten = probe::pages(pdf);
    // At least two pages for the full house and one for the second. The checks of page 2 below
    // rely on it still belonging to the first house.
    ASSERT_GE(seiten, 3);
    const std::string s2 = flat(probe::text(pdf, 2));
    EXPECT_TRUE(enthaelt(s2,
                         "Nr. Gast Anreise Abreise Tage davon 2025 Gäste Status Quelle "
                         "Reisepreis Anzahlung Restzahlung"))
        << s2;
    EXPECT_FALSE(enthaelt(s2, "Zweites Haus"));
    EXPECT_TRUE(enthaelt(s2, "Seite 2"));
    const std::string letzte = flat(probe::text(pdf, seiten));
    EXPECT_TRUE(enthaelt(letzte, "Jahresübersicht 2025 – Zweites Haus")) << letzte;
    EXPECT_TRUE(enthaelt(letzte, "Seite " + std::to_string(seiten))) << letzte;
    // every stay once
    const std::string alles = probe::text(pdf);
    // The line break after the number ends the match; without it, #1 would also be found in #10 to
    // #19. The text must therefore not go through flat() first.
    for (const int64_t id : ids)
        EXPECT_EQ(probe::count(alles, "#" + std::to_string(id) + "\n"), 1u) << id;

    // two houses of one page each: the second starts on page 2
    leeren();
    haus("Erstes");
    haus("Zweites");
    const std::string kurz = holen("/jahresuebersicht.pdf?jahr=2025").body;
    ASSERT_EQ(probe::pages(kurz), 2);
    const std::string p2 = flat(probe::text(kurz, 2));
    EXPECT_TRUE(enthaelt(p2, "Jahresübersicht 2025 – Zweites")) << p2;
    EXPECT_TRUE(enthaelt(p2, "Jahresübersicht 2025 · Seite 2")) << p2;
}

// The colours of page 1 as the reader sees them.
std::set<std::string> farben(const std::string& pdf) {
    // Keeps the PDF at a path that pdftoppm can read; the image is written beside it under a name
    // derived from that path.
    probe::File f(pdf);
    const std::string aus = f.path() + "-bild";
    // With -singlefile the output is named exactly prefix plus .ppm. Without it a page number
    // would be added and the file opened below would not exist.
    probe::run("pdftoppm -r 72 -f 1 -l 1 -singlefile '" + f.path() + "' '" + aus + "'");
    std::ifstream in(aus + ".ppm", std::ios::binary);
    const std::string ppm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove((aus + ".ppm").c_str());
    // "P6\n<w> <h>\n255\n" then RGB
    size_t p = 0;
    // Steps past the four header fields, one separator each. With "P6\n595 842\n255\n" p becomes
    // 3, 7, 11 and 15, the first pixel byte. If the image is missing, p ends at 0, the loop below
    // does not run, and the empty set makes the colour checks fail.
    for (int felder = 0; felder < 4; ++felder) p = ppm.find_first_of(" \n", p) + 1;
    std::set<std::string> out;
    for (; p + 2 < ppm.size(); p += 3) {
        char buf[8];
        // A plain char may be signed; without the cast a byte above 0x7f would be extended and
        // printed as ffffff followed by its two digits.
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<unsigned char>(ppm[p]),
                      static_cast<unsigned char>(ppm[p + 1]),
                      static_cast<unsigned char>(ppm[p + 2]));
        out.insert(buf);
    }
    return out;
}

TEST(Download, RasterFarbenAufSeiteEins) {
    leeren();
    const int64_t h = haus("Bunt", "#7C3AED");
    const int64_t g = gast("Gast");
    buchung(h, g, "2025-03-03", "2025-03-10");
    buchung(h, g, "2025-04-07", "2025-04-12", "angebot");
    sperre(h, "2025-05-05", "2025-05-09", "Micazu");
    const auto f = farben(holen("/jahresuebersicht.pdf?jahr=2025").body);
    // Only the presence of each colour is tested, since smoothed edges and text add blends of
    // their own. The strings must be lower case, as farben() prints them that way.
    for (const std::string& c :
         {std::string("#7c3aed"), jahresuebersicht::hell("#7C3AED", 0.6), std::string("#b9b9b9"),
          std::string("#f4f1ea"), std::string("#e6e2d8"), jahresuebersicht::hell("#7C3AED", 0.88)})
        EXPECT_TRUE(f.count(c)) << c;
}

TEST(Download, VonDerBuchungslisteVerlinkt) {
    leeren();
    haus("Haus am See");
    Browser b;
    const auto seite = b.get("/buchungen?jahr=2024&haus=1");
    ASSERT_EQ(seite.status, 200);
    std::vector<std::string> links;
    for (size_t p = seite.body.find("href=\"/jahresuebersicht.pdf"); p != std::string::npos;
         p = seite.body.find("href=\"/jahresuebersicht.pdf", p + 1)) {
        // Skips the six characters of href=" so that the link starts at its slash and runs to the
        // closing quote.
        const size_t a = p + 6;
        std::string l = seite.body.substr(a, seite.body.find('"', a) - a);
        // The attribute holds HTML text, whereas the request needs the plain ampersand between its
        // arguments.
        for (size_t k = l.find("&amp;"); k != std::string::npos; k = l.find("&amp;"))
            l.replace(k, 5, "&");
        links.push_back(l);
    }
    // Must stop the test on a wrong count, because both entries are accessed by index next.
    ASSERT_EQ(links.size(), 2u);
    // The link that shows the PDF comes first on the page, the one that downloads it second. Year
    // and house of the list must carry over into both, which the file names prove.
    const Pdf zeigen = holen(links[0]), laden = holen(links[1]);
    EXPECT_EQ(zeigen.disposition, "inline; filename=\"Jahresuebersicht_2024_Haus_am_See.pdf\"");
    EXPECT_EQ(laden.disposition, "attachment; filename=\"Jahresuebersicht_2024_Haus_am_See.pdf\"");
}

}  // namespace
