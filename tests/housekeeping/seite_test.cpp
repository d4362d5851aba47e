// The plan parameters with their defaults, the plan page and the PDF download, with today
// pinned to Monday 10.03.2025.
#include <gtest/gtest.h>

#include "housekeeping/parameter.hpp"
#include "tests/housekeeping/umgebung.hpp"

namespace {

using namespace hktest;

// Flattens the parameters into one comparable line. The brackets make blanks in the house value
// visible, and the A appears only when offers are included.
std::string parameter(const std::vector<std::pair<std::string, std::string>>& werte) {
    const auto p = housekeeping::hk_parameter(web::MultiDict(werte));
    return p.von.iso() + " " + p.bis.iso() + " [" + p.haus + "] " + (p.angebote ? "A " : "") +
           p.lang;
}

TEST(Parameter, VorgabenUndKorrekturen) {
    leeren();
    einstellen("housekeeping_sprache", "");
    struct Fall {
        std::vector<std::pair<std::string, std::string>> werte;
        const char* erwartet;
    };
    // Without dates the period runs from today for 28 days: 10 March to 7 April, or 1 to 29 March
    // when only the start is given. An unreadable date counts as missing, and an end before the
    // start is raised to the start. Offers are switched on by 1 but not by "on", and the house is
    // passed on with its blanks. A missing language gives en here, an unknown one de.
    for (const Fall& f : std::vector<Fall>{
             {{}, "2025-03-10 2025-04-07 [] en"},
             {{{"von", "2025-03-01"}}, "2025-03-01 2025-03-29 [] en"},
             {{{"von", "2025-13-01"}}, "2025-03-10 2025-04-07 [] en"},
             {{{"von", "2025-03-01"}, {"bis", "2025-02-01"}}, "2025-03-01 2025-03-01 [] en"},
             {{{"von", "2025-03-01"}, {"bis", "kein Datum"}}, "2025-03-01 2025-03-29 [] en"},
             {{{"angebote", "1"}, {"haus", " 2 "}}, "2025-03-10 2025-04-07 [ 2 ] A en"},
             {{{"angebote", "on"}}, "2025-03-10 2025-04-07 [] en"},
             {{{"sprache", "fr"}}, "2025-03-10 2025-04-07 [] de"},
             {{{"sprache", "nl"}}, "2025-03-10 2025-04-07 [] nl"}})
        EXPECT_EQ(parameter(f.werte), f.erwartet);
    einstellen("housekeeping_sprache", "nl");
    // An empty language parameter counts as not given, so the setting decides.
    EXPECT_EQ(parameter({{"sprache", ""}}), "2025-03-10 2025-04-07 [] nl");
}

TEST(Seite, ZeigtPlanMitVorgaben) {
    leeren();
    einstellen("housekeeping_sprache", "de");
    const int64_t h = haus("Möwe");
    const int64_t g = gast("Boeking 1 door Jan & Co");
    // The id is kept because the page builds the names of its input fields from it.
    const int64_t b = buchung(h, g, "2025-03-12", "2025-03-15", {{"flug_an", "KL 1"}});
    // A block that joins onto the departure on the 15th: it is not listed itself but moves the
    // shown departure to the 17th.
    buchung(h, gast("Eigen gebruik"), "2025-03-15", "2025-03-17");
    Browser br;
    const auto r = br.get("/housekeeping");
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(enthaelt(r.body, "value=\"2025-03-10\""));
    EXPECT_TRUE(enthaelt(r.body, "value=\"2025-04-07\""));
    EXPECT_TRUE(enthaelt(r.body, "<option value=\"de\" selected>"));
    // The ampersand in the guest's name has to arrive escaped in the HTML.
    EXPECT_TRUE(enthaelt(r.body, "Jan &amp; Co"));
    EXPECT_FALSE(enthaelt(r.body, "Eigen gebruik"));
    // The flight field carries the booking id in its name and the stored flight as its value.
    EXPECT_TRUE(enthaelt(r.body, "name=\"flug_an_" + std::to_string(b) + "\" value=\"KL 1\""));
    EXPECT_TRUE(enthaelt(r.body, "17.03.2025"));  // the departure after the block
    // the links of the page lead to routes that answer
    for (const char* pfad :
         {"/housekeeping?von=2025-02-10&bis=2025-03-10&sprache=de", "/housekeeping.pdf"})
        EXPECT_EQ(br.get(pfad).status, 200) << pfad;
}

TEST(PdfRoute, NameUndArtDerAntwort) {
    leeren();
    Browser br;
    struct Fall {
        const char* query;
        const char* disposition;
    };
    // Only download=1 asks the browser to save the file; "true" and 0 leave it inline. In the last
    // case the end lies before the start, and the file name shows the corrected period, with
    // 2025-03-05 twice.
    for (const Fall& f :
         {Fall{"?von=2025-03-01&bis=2025-03-29",
               "inline; filename=\"Housekeeping_2025-03-01_bis_2025-03-29.pdf\""},
          Fall{"?von=2025-03-01&bis=2025-03-29&download=1",
               "attachment; filename=\"Housekeeping_2025-03-01_bis_2025-03-29.pdf\""},
          Fall{"?von=2025-03-01&bis=2025-03-29&download=true",
               "inline; filename=\"Housekeeping_2025-03-01_bis_2025-03-29.pdf\""},
          Fall{"?von=2025-03-05&bis=2025-03-01&download=0",
               "inline; filename=\"Housekeeping_2025-03-05_bis_2025-03-05.pdf\""}}) {
        const auto r = br.get(std::string("/housekeeping.pdf") + f.query);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.get_header_value("Content-Type"), "application/pdf");
        // Compares only as many characters as expected, so the header may carry more after the
        // file name.
        EXPECT_EQ(r.get_header_value("Content-Disposition").substr(0, strlen(f.disposition)),
                  f.disposition)
            << f.query;
        // Every PDF begins with this signature. The tables are empty here, so a plan without
        // houses must give a document too.
        EXPECT_EQ(r.body.substr(0, 5), "%PDF-");
    }
}

}  // namespace
