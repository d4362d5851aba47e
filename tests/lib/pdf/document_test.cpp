/*
 * Builds PDF documents from paragraphs, tables, spacers, images and charts, then reads the
 * finished file back with external tools through the probe helpers. Most tests follow one path: a
 * Document with page setup and callbacks, a story of flowables, build, then checks on text, word
 * positions, fonts, page counts and the list of clipped pages. Canvas coordinates run upwards from
 * the bottom of the page, while probed word positions run downwards from the top, so expected
 * values are converted between the two. The fonts registered before the first test are shared by
 * all of them.
 */
#include <gtest/gtest.h>
#include <vips/vips.h>

#include <cmath>
#include <string>

#include "lib/pdf/chart.hpp"
#include "lib/pdf/document.hpp"
#include "lib/pdf/fonts.hpp"
#include "lib/pdf/paragraph.hpp"
#include "lib/pdf/table.hpp"
#include "tests/lib/pdf/pdf_probe.hpp"

namespace {

using namespace pdf;

// Registers the two faces under the names the styles use. The third argument names the face for
// bold text, so <b> within TL switches to TL-Bold, and TL-Bold stays itself.
class Fonts : public ::testing::Environment {
  public:
    void SetUp() override {
        auto r = add_font_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        auto b = add_font_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
        // A missing font file ends SetUp here, before the empty results would be dereferenced.
        ASSERT_TRUE(r && b);
        register_font("TL", *r, "TL-Bold");
        register_font("TL-Bold", *b, "TL-Bold");
    }
};
// Runs during static initialization, ahead of the tests; GoogleTest owns and deletes the
// environment.
const auto* fonts_env = ::testing::AddGlobalTestEnvironment(new Fonts);

// Size 10 with a fixed leading of 13 points. Position and height checks below count on the 13.
ParagraphStyle body() {
    return {"p", "TL", 10, 13};
}

FlowablePtr para(const std::string& m, ParagraphStyle s = body()) {
    return std::make_shared<Paragraph>(m, s);
}

// Side margins of 15 mm, 14 mm at the top and 17 mm at the bottom; the expected positions and
// frame heights below are worked out from these numbers.
Document a4() {
    Document d;
    d.page = PageSetup::a4_portrait(15 * mm, 15 * mm, 14 * mm, 17 * mm);
    return d;
}

TEST(Document, TextMetadataAndEmbeddedFonts) {
    Document d = a4();
    d.title = "Übersicht – A&B";
    d.author = "Vermieterin <Test>";
    auto r = build(d, {para("Tom &amp; Jerry & Co <3 <b>fett</b> <i>kursiv</i>"),
                       para("Zeile eins<br/>Zeile zwei")});
    EXPECT_EQ(r.pages, 1);
    EXPECT_EQ(r.pdf.rfind("%PDF-", 0), 0u);
    const std::string text = probe::text(r.pdf);
    // A bare & and a < that opens no tag pass as text, while &amp; is decoded.
    EXPECT_NE(text.find("Tom & Jerry & Co <3 fett kursiv"), std::string::npos) << text;
    EXPECT_NE(text.find("Zeile eins\nZeile zwei"), std::string::npos) << text;
    auto info = probe::info(r.pdf);
    EXPECT_EQ(info["Title"], "Übersicht – A&B");
    EXPECT_EQ(info["Author"], "Vermieterin <Test>");
    EXPECT_EQ(info["Pages"], "1");
    EXPECT_NE(info["Page size"].find("595.276 x 841.89"), std::string::npos) << info["Page size"];
    const std::string f = probe::fonts(r.pdf);
    EXPECT_NE(f.find("DejaVuSans "), std::string::npos) << f;
    EXPECT_NE(f.find("DejaVuSans-Bold"), std::string::npos) << f;
    EXPECT_EQ(f.find("Oblique"), std::string::npos) << "<i> is drawn upright\n" << f;
    // In the pdffonts listing the three yes columns mean embedded, subset and with a Unicode map.
    // Equal counts therefore show that no TrueType font lacks one of them.
    EXPECT_EQ(probe::count(f, "yes yes yes"), probe::count(f, "TrueType")) << f;
}

TEST(Document, PlacesTextInTheFrameAndOnTheCanvas) {
    Document d = a4();
    d.page = PageSetup::a4_landscape(12 * mm, 12 * mm, 10 * mm, 13 * mm);
    d.on_first_page = [](Canvas& c) {
        c.set_font("TL", 7.5);
        c.draw_right_string(c.width() - 12 * mm, 7 * mm, "Rechts");
        c.draw_string(12 * mm, 7 * mm, "Links");
    };
    ParagraphStyle right = body();
    right.align = Align::right;
    auto r = build(d, {para("Anfang"), para("Ende", right)});
    auto words = probe::words(r.pdf);
    ASSERT_EQ(words.size(), 4u);
    const double W = 297 * mm, H = 210 * mm;
    std::map<std::string, probe::Word> w;
    // Keyed by text, which works because the four words differ.
    for (auto& x : words) w[x.text] = x;
    EXPECT_NEAR(w["Rechts"].x1, W - 12 * mm, 0.6);
    EXPECT_NEAR(w["Links"].x0, 12 * mm, 0.6);
    EXPECT_NEAR(w["Anfang"].x0, 12 * mm + 6, 0.6);  // frame padding
    EXPECT_NEAR(w["Ende"].x1, W - 12 * mm - 6, 0.6);
    // 10 mm is the top margin and 6 points the frame padding; the wider tolerance leaves room for
    // the gap between line top and word box.
    EXPECT_NEAR(w["Anfang"].y0, 10 * mm + 6, 2.0);        // top of the first line
    EXPECT_NEAR(w["Ende"].y0 - w["Anfang"].y0, 13, 0.6);  // fixed leading
    // The baseline lies 7 mm above the bottom edge, which is H - 7 mm when measured from the top.
    // The word box has to reach down to about there.
    EXPECT_GT(w["Links"].y1, H - 7 * mm - 1);
}

// One header row and n numbered rows. The numbers let a test prove that no row is lost, doubled or
// moved.
FlowablePtr long_table(int n) {
    std::vector<Row> rows{{para("<b>Position</b>"), para("Betrag")}};
    for (int i = 1; i <= n; ++i)
        rows.push_back({para("Zeile " + std::to_string(i)), std::string("x")});
    // The final 1 is the number of header rows to repeat on each page.
    auto t = std::make_shared<Table>(rows, std::vector<double>{100 * mm, 40 * mm}, 1);
    t->line(TableCmd::line_below, {0, 0, -1, 0}, 0.8, Color::from("#1F6F5C"));
    // Ranges are first column, first row, last column, last row, and -1 means the last one. The
    // grid therefore starts at row 1 and leaves the header to the line above.
    t->line(TableCmd::grid, {0, 1, -1, -1}, 0.4, Color::from("#DDD6C8"));
    t->valign(ALL, VAlign::top);
    return t;
}

TEST(Document, TableRunsOverPagesWithItsHeaderRepeated) {
    Document d = a4();
    auto t = long_table(120);
    auto r = build(d, {para("Vorher"), t, para("Nachher")});
    ASSERT_GE(r.pages, 3);
    EXPECT_EQ(probe::pages(r.pdf), r.pages);
    // rows moved whole to the next page lose nothing
    EXPECT_TRUE(r.clipped_pages.empty());
    // Fresh tables for each call, so nothing the build left in t can influence the count.
    // Measuring, laying out and building must agree on the number of pages.
    EXPECT_EQ(measure(d, {para("Vorher"), long_table(120), para("Nachher")}), r.pages);
    const LaidOut laid = lay_out(d, {para("Vorher"), long_table(120), para("Nachher")});
    EXPECT_EQ(laid.pages(), r.pages);
    EXPECT_EQ(probe::pages(laid.write().pdf), r.pages);
    std::string all;
    for (int p = 1; p <= r.pages; ++p) {
        std::string page = probe::text(r.pdf, p);
        // A missing header also fails here: find then returns npos, which is less than nothing.
        EXPECT_LT(page.find("Position"), page.find("Zeile")) << "page " << p << ":\n" << page;
        EXPECT_EQ(probe::count(page, "Position"), 1u) << page;
        all += page;
    }
    size_t pos = 0;
    for (int i = 1; i <= 120; ++i) {
        // The line feed keeps "Zeile 1" from matching "Zeile 10", and starting at pos makes the
        // loop check the order too.
        size_t at = all.find("Zeile " + std::to_string(i) + "\n", pos);
        ASSERT_NE(at, std::string::npos) << "row " << i << " missing or out of order";
        pos = at;
    }
    EXPECT_NE(probe::text(r.pdf, r.pages).find("Nachher"), std::string::npos);
}

// A report of some hundred pages is drawn in parts on several threads and joined. Parts share
// the table's header rows and the layouts of equal paragraphs; the reader must see one
// document: every page in order, its footer, the metadata, the fonts, the cut page's number.
TEST(Document, LongDocumentDrawnInPartsReadsAsOne) {
    Document d = a4();
    d.title = "Kassenbuch – lang";
    d.author = "Vermieterin";
    auto footer = [](Canvas& c) {
        c.set_font("TL", 7.5);
        c.draw_right_string(
            195 * mm, 10 * mm,
            "Seite " + std::to_string(c.page_number()) + " von " + std::to_string(c.page_count()));
    };
    // The first page has its own callback, so both must be set for the footer to appear
    // throughout.
    d.on_first_page = d.on_later_pages = footer;
    const int n = 2400;
    std::vector<Row> rows{{para("<b>Position</b>"), para("Hinweis")}};
    for (int i = 1; i <= n; ++i)
        rows.push_back(
            {para("Zeile " + std::to_string(i)),
             // equal mark-up in every part; every tenth needs pango's own renderer
             para(i % 10 == 0 ? "<u>unterstrichen</u>" : "<font color=\"#6B7A80\">(grau)</font>")});
    auto t = std::make_shared<Table>(rows, std::vector<double>{100 * mm, 60 * mm}, 1);
    t->line(TableCmd::grid, ALL, 0.4, Color::from("#DDD6C8"));
    // At 2000 points the spacer exceeds the frame of about 742, so it fills a page of its own and
    // pushes the last paragraph to the next.
    auto r = build(d, {t, std::make_shared<Spacer>(1, 2000), para("Ende")});
    ASSERT_GE(r.pages, 60);
    EXPECT_EQ(probe::pages(r.pdf), r.pages);
    auto info = probe::info(r.pdf);
    EXPECT_EQ(info["Title"], "Kassenbuch – lang");
    EXPECT_EQ(info["Author"], "Vermieterin");
    const std::string f = probe::fonts(r.pdf);
    EXPECT_EQ(probe::count(f, "yes yes yes"), probe::count(f, "TrueType")) << f;
    // the spacer taller than a page is cut on the page before the last
    EXPECT_EQ(r.clipped_pages, std::vector<int>{r.pages - 1});

    std::string all;
    for (int p = 1; p <= r.pages; ++p) {
        const std::string page = probe::text(r.pdf, p);
        const std::string fuss = "Seite " + std::to_string(p) + " von " + std::to_string(r.pages);
        EXPECT_EQ(probe::count(page, fuss), 1u) << page;
        // The last two pages hold the spacer and the closing paragraph, not the table, so no
        // header is due there.
        if (p < r.pages - 1) {
            EXPECT_EQ(probe::count(page, "Position"), 1u) << "page " << p;
        }
        all += page;
    }
    size_t pos = 0;
    for (int i = 1; i <= n; ++i) {
        const size_t at = all.find("Zeile " + std::to_string(i) + "\n", pos);
        ASSERT_NE(at, std::string::npos) << "row " << i << " missing or out of order";
        const std::string hinweis = i % 10 == 0 ? "unterstrichen" : "(grau)";
        ASSERT_NE(all.find(hinweis, at), std::string::npos) << i;
        pos = at;
    }
    // The search above only proves that a matching note follows each row. The exact count, 2400 /
    // 10 = 240, catches notes lost or drawn twice where parts meet.
    EXPECT_EQ(probe::count(all, "unterstrichen"), size_t(n / 10));
    EXPECT_NE(probe::text(r.pdf, r.pages).find("Ende"), std::string::npos);
}

TEST(Document, KeepTogetherMovesToTheNextPageOrRunsOn) {
    Document d = a4();
    // The 12 is the frame padding, 6 points above and 6 below. That leaves about 742 points for
    // content.
    const double frame_h = 297 * mm - 14 * mm - 17 * mm - 12;
    struct Case {
        double filler;  // height used before the group
        int rows;       // rows of the grouped table
        bool keep;
        int heading_page;
    };
    // In the first two cases 60 points remain, while the eleven table rows alone need at least 11
    // * 13 = 143. In the last, 91 rows need at least 1183 points, more than a whole page, so
    // moving the group would gain nothing.
    const Case cases[] = {
        {frame_h - 60, 10, true, 2},   // does not fit: moved whole
        {frame_h - 60, 10, false, 1},  // without the group the heading stays
        {100, 10, true, 1},            // fits: stays
        {100, 90, true, 1},            // taller than a page: runs on from here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.filler) + " " + std::to_string(c.rows));
        auto heading = para("<b>Zahlungen</b>");
        auto table = long_table(c.rows);
        std::vector<FlowablePtr> story{std::make_shared<Spacer>(1, c.filler)};
        if (c.keep)
            story.push_back(std::make_shared<KeepTogether>(std::vector{heading, table}));
        else
            story.insert(story.end(), {heading, table});
        auto r = build(d, story);
        EXPECT_NE(probe::text(r.pdf, c.heading_page).find("Zahlungen"), std::string::npos);
        // Uses the same flowables again after build has split and drawn them: a second layout must
        // come to the same count.
        EXPECT_EQ(measure(d, story), r.pages);
    }
}

TEST(Document, PageCallbacksKnowTheTruePageCount) {
    Document d = a4();
    auto footer = [](Canvas& c) {
        c.set_font("TL", 7.5);
        c.draw_right_string(
            195 * mm, 10 * mm,
            "Seite " + std::to_string(c.page_number()) + " von " + std::to_string(c.page_count()));
    };
    // The total is printed on page one already, so the layout of the whole story has to be
    // finished before the first callback runs.
    d.on_first_page = footer;
    d.on_later_pages = footer;
    std::string words;
    for (int i = 0; i < 1500; ++i) words += "wort" + std::to_string(i) + " ";
    ParagraphStyle js = body();
    js.align = Align::justify;
    auto r = build(d, {para(words, js), std::make_shared<PageBreak>(), para("Letzte Seite")});
    ASSERT_GE(r.pages, 3);
    for (int p = 1; p <= r.pages; ++p)
        EXPECT_NE(probe::text(r.pdf, p).find("Seite " + std::to_string(p) + " von " +
                                             std::to_string(r.pages)),
                  std::string::npos);
    // The paragraph split between lines: every word once, in order.
    std::string all = probe::text(r.pdf);
    size_t pos = 0;
    // Every seventh word is looked up, always from the previous hit onwards, so a swapped or
    // missing line shows.
    for (int i = 0; i < 1500; i += 7) {
        size_t at = all.find("wort" + std::to_string(i) + " ", pos);
        // The last word of a line is followed by a line feed instead of a space. One of the two
        // must follow, or "wort7" would match "wort70".
        if (at == std::string::npos) at = all.find("wort" + std::to_string(i) + "\n", pos);
        ASSERT_NE(at, std::string::npos) << i;
        pos = at;
    }
    // The page break must leave none of the long paragraph on the last page.
    EXPECT_EQ(probe::text(r.pdf, r.pages).find("wort"), std::string::npos);
}

TEST(Document, OversizedContentEndsWithoutLoopingOrCrashing) {
    Document d = a4();
    std::string huge;
    // 400 lines at 13 points make 5200, roughly seven frames, in a single table row.
    for (int i = 0; i < 400; ++i) huge += "Sehr lange Notiz " + std::to_string(i) + "<br/>";
    // One table row taller than a page, and an unsplittable spacer taller than a page.
    auto t =
        std::make_shared<Table>(std::vector<Row>{{para("Kopf")}, {para(huge)}, {para("Danach")}},
                                std::vector<double>{120 * mm}, 1);
    auto r = build(d, {t, std::make_shared<Spacer>(10, 2000), para("Ende")});
    EXPECT_EQ(probe::pages(r.pdf), r.pages);
    // An upper bound, so that content which never fits cannot keep opening new pages.
    EXPECT_LE(r.pages, 6);
    // the cut row on the first page, the spacer alone on a page of its own
    EXPECT_EQ(r.clipped_pages, (std::vector<int>{1, 3}));
    const std::string text = probe::text(r.pdf);
    // What follows the cut row and the oversized spacer must still be drawn.
    EXPECT_NE(text.find("Danach"), std::string::npos);
    EXPECT_NE(text.find("Ende"), std::string::npos);
}

TEST(Document, SpansBackgroundsAndNestedFlowables) {
    Document d = a4();
    auto inner = std::make_shared<Table>(std::vector<Row>{{para("Name"), para("Anna")}},
                                         std::vector<double>{30 * mm, 40 * mm});
    inner->set_h_align(Align::left);
    // The three kinds of cell content: a list of flowables stacked in one cell, a single flowable,
    // and monostate for an empty cell, here the one the span covers.
    std::vector<Row> rows{
        {std::vector<FlowablePtr>{para("<b>Kontakt</b>"), inner}, para("rechts")},
        {para("Summe über beide Spalten"), std::monostate{}},
    };
    auto t = std::make_shared<Table>(rows, shares(180 * mm, {0.5, 0.5}));
    // Columns 0 to 1 of row 1 become one cell, whose text lies in column 0.
    t->span({0, 1, 1, 1}).background({0, 1, -1, 1}, Color::from("#F4F1EA"));
    t->line(TableCmd::box, ALL, 1, BLACK);
    auto r = build(d, {t});
    const std::string text = probe::text(r.pdf, 0, true);
    EXPECT_NE(text.find("Kontakt"), std::string::npos);
    EXPECT_NE(text.find("Name"), std::string::npos);
    EXPECT_NE(text.find("Summe über beide Spalten"), std::string::npos) << text;
}

TEST(Document, JpegIsEmbeddedAsIs) {
    // VIPS_INIT returns non-zero on failure; the test is then skipped, as it has no picture to
    // work with.
    if (VIPS_INIT("pdf-test")) GTEST_SKIP() << "vips";
    VipsImage* black = nullptr;
    ASSERT_EQ(vips_black(&black, 160, 120, "bands", 3, nullptr), 0);
    void* buf = nullptr;
    size_t len = 0;
    ASSERT_EQ(vips_jpegsave_buffer(black, &buf, &len, nullptr), 0);
    g_object_unref(black);
    // Copies the bytes before g_free releases the buffer that vips allocated.
    std::string jpeg(static_cast<char*>(buf), len);
    g_free(buf);
    auto img = JpegImage::read(jpeg);
    EXPECT_EQ(img.width, 160);
    EXPECT_EQ(img.height, 120);
    EXPECT_THROW(JpegImage::read("not a jpeg"), std::invalid_argument);

    // A zero-size flowable that learns where it stands and paints below itself.
    struct Mark : Flowable {
        JpegImage img;
        // Stays at -1 if draw is never called, which the position check then reveals.
        double seen_y = -1;
        explicit Mark(JpegImage i) : img(std::move(i)) {}
        Size wrap(double, double) override { return {0, 0}; }
        void draw(Canvas& c, double x, double y) override {
            seen_y = c.absolute_position(x, y).second;
            // The lower left corner lies 60 mm below the mark, so the picture hangs down from it.
            // As wrap reports no height, the layout reserves no room for it.
            c.draw_jpeg(img, 15 * mm, y - 60 * mm, 80 * mm, 60 * mm);
        }
    };
    auto mark = std::make_shared<Mark>(img);
    auto r = build(a4(), {para("Oben"), mark, para("Darunter")});
    // Page height less top margin, frame padding and the one 13 point line above: about 783.2
    // points from the bottom.
    EXPECT_NEAR(mark->seen_y, 297 * mm - 14 * mm - 6 - 13, 0.01);
    // Finding the file's first 64 bytes verbatim shows that the picture was neither recompressed
    // nor wrapped in another encoding.
    EXPECT_NE(r.pdf.find(jpeg.substr(0, 64)), std::string::npos) << "JPEG bytes stored as they are";
    probe::File f(r.pdf);
    EXPECT_NE(probe::run("pdfimages -list '" + f.path() + "'").find("jpeg"), std::string::npos);
}

TEST(Chart, AxisStepsAreRound) {
    // In each case the top is a whole multiple of the step and not below the maximum: 23 gives 25
    // in steps of 5, 130 gives 150 in steps of 25. A maximum of 10 is round already and gets no
    // headroom, and 0 still yields a usable axis up to 1.
    const struct {
        double max, top, step;
    } cases[] = {{0, 1, 0.2},   {7.3, 8, 2},    {10, 10, 2},      {23, 25, 5},
                 {96, 100, 20}, {130, 150, 25}, {0.42, 0.5, 0.1}, {1234, 1250, 250}};
    for (const auto& c : cases) {
        auto a = nice_axis(c.max);
        EXPECT_NEAR(a.top, c.top, 1e-9) << c.max;
        EXPECT_NEAR(a.step, c.step, 1e-9) << c.max;
    }
}

TEST(Chart, DrawsLabelsAndLegend) {
    BarChartSpec s;
    s.width = 273 * mm;
    s.height = 62 * mm;
    s.plot_x = 14 * mm;
    s.plot_y = 10 * mm;
    s.plot_w = 203 * mm;
    s.plot_h = 46 * mm;
    s.font = "TL";
    s.categories = {"Jan", "Feb", "Mär"};
    // The second series has one value for three categories; a series shorter than the category
    // list must be drawn without trouble.
    s.series = {{"Haus A", Color::from("#1F6F5C"), {5, 12.5, 0}},
                {"Villa & Co", Color::from("#B3392F"), {3}}};
    s.legend_x = 273 * mm - 50 * mm;
    s.legend_y = 50 * mm;
    Document d = a4();
    d.page = PageSetup::a4_landscape(12 * mm, 12 * mm, 10 * mm, 13 * mm);
    auto r = build(d, {std::make_shared<BarChart>(s)});
    const std::string text = probe::text(r.pdf);
    // "2,5" is no data value, so it can only come from the axis, written with a decimal comma.
    for (const char* w : {"Jan", "Feb", "Mär", "Haus A", "Villa & Co", "0,0", "2,5", "12,5"})
        EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << text;
}

}  // namespace

TEST(Paragraph, WordsKeptWholeWhenAsked) {
    // a date wider than its column: broken inside by default, kept whole (overflowing) on request
    ParagraphStyle ganz = body();
    ganz.break_words = false;
    // Four points narrower than the date, so it cannot fit on one line.
    const double breite = Canvas::string_width("16.01.2025", "TL", 10) - 4;
    Paragraph brechen("16.01.2025", body());
    Paragraph halten("16.01.2025", ganz);
    brechen.wrap(breite, 1000);
    halten.wrap(breite, 1000);
    EXPECT_EQ(brechen.line_count(), 2);
    EXPECT_EQ(halten.line_count(), 1);
    // between words it still breaks
    Paragraph zwei("16.01.2025 17.01.2025", ganz);
    // Six points more than one date needs, which is too little for two: the break has to fall at
    // the space.
    zwei.wrap(breite + 10, 1000);
    EXPECT_EQ(zwei.line_count(), 2);
}
