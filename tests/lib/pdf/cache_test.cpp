// Layouts shared within a document: equal text in another font, size, width or alignment must
// never take a neighbour's layout, and a measure before drawing must match what is drawn.
// Text gathered into few drawing operations: what lies over what, clips and colours as drawn.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "lib/pdf/document.hpp"
#include "lib/pdf/fonts.hpp"
#include "lib/pdf/paragraph.hpp"
#include "lib/pdf/table.hpp"
#include "tests/lib/pdf/pdf_probe.hpp"

namespace {

using namespace pdf;

class Fonts : public ::testing::Environment {
  public:
    void SetUp() override {
        auto r = add_font_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        auto b = add_font_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
        ASSERT_TRUE(r && b);
        register_font("TL", *r, "TL-Bold");
        register_font("TL-Bold", *b, "TL-Bold");
    }
};
const auto* fonts_env = ::testing::AddGlobalTestEnvironment(new Fonts);

std::vector<probe::Word> in_line(const std::vector<probe::Word>& words, double y0) {
    std::vector<probe::Word> out;
    for (const auto& w : words)
        if (std::abs(w.y0 - y0) < 3) out.push_back(w);
    return out;
}

TEST(SharedLayouts, EqualStringsInOtherFontsAndAnchorsKeepTheirOwnWidth) {
    const std::string wort = "Wasserzähler";
    const double w10 = Canvas::string_width(wort, "TL", 10);
    const double w20 = Canvas::string_width(wort, "TL", 20);
    const double fett = Canvas::string_width(wort, "TL-Bold", 10);
    ASSERT_NEAR(w20, 2 * w10, 0.05);
    ASSERT_GT(fett, w10 + 1);

    Document d;
    d.page = PageSetup::a4_portrait(20 * mm, 20 * mm, 20 * mm, 20 * mm);
    std::map<std::string, double> gemessen;  // widths measured inside the document
    d.on_first_page = [&](Canvas& c) {
        const double H = c.height();
        // each line: the same word measured, then drawn, then drawn again
        c.set_font("TL", 10);
        gemessen["10"] = Canvas::string_width(wort, "TL", 10);
        c.draw_string(100, H - 100, wort);
        c.draw_right_string(400, H - 100, wort);
        c.set_font("TL", 20);
        gemessen["20"] = Canvas::string_width(wort, "TL", 20);
        c.draw_centred_string(300, H - 200, wort);
        c.draw_string(50, H - 200, wort);
        c.set_font("TL-Bold", 10);
        gemessen["fett"] = Canvas::string_width(wort, "TL-Bold", 10);
        c.draw_right_string(400, H - 300, wort);
        c.draw_string(100, H - 300, wort);
    };
    // strings a single shaped line cannot stand for: tab stops, right-to-left text
    const std::string tab = "Tab\tStopp", rtl = "Haus \u05E9\u05DC\u05D5\u05DD";
    const auto erst = d.on_first_page;
    d.on_first_page = [&](Canvas& c) {
        erst(c);
        c.set_font("TL", 10);
        c.draw_right_string(400, c.height() - 400, tab);
        c.draw_right_string(400, c.height() - 450, rtl);
    };
    const std::string pdf = build(d, {}).pdf;
    EXPECT_DOUBLE_EQ(gemessen["10"], w10);
    EXPECT_DOUBLE_EQ(gemessen["20"], w20);
    EXPECT_DOUBLE_EQ(gemessen["fett"], fett);

    const auto words = probe::words(pdf);
    const auto z10 = in_line(words, 100 - 10), z20 = in_line(words, 200 - 20),
               zf = in_line(words, 300 - 10);
    ASSERT_EQ(z10.size(), 2u) << pdf.size();
    ASSERT_EQ(z20.size(), 2u);
    ASSERT_EQ(zf.size(), 2u);
    for (const auto* z : {&z10, &z20, &zf})
        for (const auto& w : *z) EXPECT_EQ(w.text, wort);
    // pdftotext lists each line left to right
    EXPECT_NEAR(z10[0].x0, 100, 0.6);
    EXPECT_NEAR(z10[1].x1, 400, 0.6);
    EXPECT_NEAR(z10[1].x1 - z10[1].x0, w10, 0.6);
    EXPECT_NEAR(z20[0].x0, 50, 0.6);
    EXPECT_NEAR(z20[1].x0, 300 - w20 / 2, 0.6);
    EXPECT_NEAR(z20[1].x1, 300 + w20 / 2, 0.6);
    EXPECT_NEAR(zf[1].x1, 400, 0.6);
    EXPECT_NEAR(zf[1].x1 - zf[1].x0, fett, 0.6);

    double rechts_tab = 0, rechts_rtl = 0, links_tab = 1000, links_rtl = 1000;
    for (const auto& w : words) {
        if (w.y0 < 380 || w.y0 > 450) continue;
        double& r = w.y0 < 420 ? rechts_tab : rechts_rtl;
        double& l = w.y0 < 420 ? links_tab : links_rtl;
        r = std::max(r, w.x1);
        l = std::min(l, w.x0);
    }
    EXPECT_NEAR(rechts_tab, 400, 0.6);
    EXPECT_NEAR(rechts_rtl, 400, 0.6);
    EXPECT_NEAR(400 - links_tab, Canvas::string_width(tab, "TL", 10), 0.6);
    EXPECT_NEAR(400 - links_rtl, Canvas::string_width(rtl, "TL", 10), 0.6);
}

TEST(SharedLayouts, EqualParagraphsInOtherColumnsAndStylesBreakForTheirOwnWidth) {
    // one text in a narrow and a wide column, left and right aligned, plain and bold:
    // every cell shows it laid out for itself
    const std::string text = "Reinigung nach Abreise";
    ParagraphStyle links{"p", "TL", 10, 13};
    ParagraphStyle rechts = links;
    rechts.align = Align::right;
    ParagraphStyle fett = links;
    fett.font = "TL-Bold";
    auto p = [&](const ParagraphStyle& s) -> Cell { return std::make_shared<Paragraph>(text, s); };
    const double schmal = Canvas::string_width("Reinigung nach", "TL", 10) + 14;
    auto t = std::make_shared<Table>(
        std::vector<Row>{{p(links), p(links)}, {p(rechts), p(rechts)}, {p(fett), p(links)}},
        std::vector<double>{schmal, 300});
    t->set_h_align(Align::left).valign(ALL, VAlign::top);
    Document d;
    d.page = PageSetup::a4_portrait(20 * mm, 20 * mm, 20 * mm, 20 * mm);
    const std::string pdf = build(d, {t}).pdf;
    const std::string flach = probe::flat(probe::text(pdf));
    EXPECT_EQ(probe::count(flach, "Abreise"), 6u) << flach;

    const double links_rand = 20 * mm + 6;
    std::map<std::string, std::vector<probe::Word>> nach_wort;
    for (const auto& w : probe::words(pdf)) nach_wort[w.text].push_back(w);
    // narrow column: "Abreise" on a second line; wide column: one line
    const auto& abreise = nach_wort["Abreise"];
    ASSERT_EQ(abreise.size(), 6u);
    const auto& reinigung = nach_wort["Reinigung"];
    ASSERT_EQ(reinigung.size(), 6u);
    int zweite_zeile = 0;
    for (size_t i = 0; i < 6; ++i) {
        const bool schmale_spalte = abreise[i].x0 < links_rand + schmal;
        if (schmale_spalte) {
            ++zweite_zeile;
            EXPECT_GT(abreise[i].y0 - 5, reinigung[0].y0);
        }
    }
    EXPECT_EQ(zweite_zeile, 3);
    // right aligned in the wide column: ends at the cell's right edge less its padding
    double rechts_max = 0;
    for (const auto& w : abreise) rechts_max = std::max(rechts_max, w.x1);
    EXPECT_NEAR(rechts_max, links_rand + schmal + 300 - 6, 0.6);
    // the bold cell is wider than the plain one of the same text
    EXPECT_GT(Canvas::string_width(text, "TL-Bold", 10), Canvas::string_width(text, "TL", 10) + 1);
}

// The page rendered at 1 px per point: RGB rows from the top.
struct Bild {
    int w = 0, h = 0;
    std::string px;
    // Pixels in the rectangle (points from the top-left) that `passt` accepts.
    template <class F>
    int zaehlen(double x0, double y0, double x1, double y1, F passt) const {
        int n = 0;
        for (int y = static_cast<int>(y0); y < static_cast<int>(y1) && y < h; ++y)
            for (int x = static_cast<int>(x0); x < static_cast<int>(x1) && x < w; ++x) {
                const auto* p = reinterpret_cast<const unsigned char*>(px.data()) + 3 * (y * w + x);
                n += passt(p[0], p[1], p[2]) ? 1 : 0;
            }
        return n;
    }
};

Bild rendern(const std::string& pdf) {
    probe::File f(pdf);
    const std::string ppm = probe::run("pdftoppm -r 72 -f 1 -l 1 '" + f.path() + "' 2>/dev/null");
    Bild b;
    int maxval = 0, n = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &b.w, &b.h, &maxval, &n) != 3)
        throw std::runtime_error("no picture");
    b.px = ppm.substr(n + 1);
    if (b.px.size() < static_cast<size_t>(3 * b.w * b.h)) throw std::runtime_error("short picture");
    return b;
}

bool dunkel(unsigned char r, unsigned char g, unsigned char b) {
    return r < 100 && g < 100 && b < 100;
}
bool weiss(unsigned char r, unsigned char g, unsigned char b) {
    return r > 240 && g > 240 && b > 240;
}
bool rot(unsigned char r, unsigned char g, unsigned char b) {
    return r > 180 && g < 80 && b < 80;
}

// Draws with the canvas at fixed page positions (points from the top-left).
struct Zeichnung : Flowable {
    std::function<void(Canvas&)> f;
    explicit Zeichnung(std::function<void(Canvas&)> g) : f(std::move(g)) {}
    Size wrap(double, double) override { return {0, 0}; }
    void draw(Canvas& c, double, double) override { f(c); }
};

TEST(GatheredText, KeepsOrderClipsAndColours) {
    Document d;
    d.page = PageSetup::a4_portrait(20 * mm, 20 * mm, 20 * mm, 20 * mm);
    const double H = d.page.height;
    std::vector<FlowablePtr> story;
    // white words on a dark table band: the band first, the words over it
    auto band = std::make_shared<Table>(std::vector<Row>{{std::make_shared<Paragraph>(
                                            "<font color='white'><b>WEISS AUF DUNKEL</b></font>",
                                            ParagraphStyle{"b", "TL", 20, 24})}},
                                        std::vector<double>{300});
    band->background(ALL, Color::from("#1F2A2E")).set_h_align(Align::left);
    story.push_back(band);
    // words, then a later flowable's white box over them: hidden
    story.push_back(std::make_shared<Zeichnung>([H](Canvas& c) {
        c.set_font("TL", 20);
        c.draw_string(100, H - 200, "VERDECKT");
    }));
    story.push_back(std::make_shared<Zeichnung>([H](Canvas& c) {
        c.set_fill_color(WHITE);
        c.rect(90, H - 210, 200, 40, false, true);
    }));
    // a clip that ends before the words do, then lifted: cut at its edge
    story.push_back(std::make_shared<Zeichnung>([H](Canvas& c) {
        c.save_state();
        c.clip_rect(100, H - 310, 60, 40);
        c.set_font("TL", 20);
        c.draw_string(100, H - 300, "WWWWWWWWWWWW");
        c.restore_state();
        c.set_font("TL", 10);
        c.draw_string(100, H - 400, "danach");
    }));
    // colours of runs within one line
    story.push_back(std::make_shared<Zeichnung>([H](Canvas& c) {
        Paragraph p("<font color='#E00000'>ROT</font> schwarz", ParagraphStyle{"r", "TL", 20, 24});
        p.wrap(300, 100);
        p.draw(c, 100, H - 500);
    }));
    const std::string pdf = build(d, story).pdf;
    const Bild b = rendern(pdf);

    const double top = 20 * mm + 6;
    EXPECT_GT(b.zaehlen(20 * mm + 6, top, 20 * mm + 306, top + 28, weiss), 100);
    EXPECT_GT(b.zaehlen(20 * mm + 6, top, 20 * mm + 306, top + 28, dunkel), 1000);
    EXPECT_EQ(b.zaehlen(90, 170, 290, 210, dunkel), 0) << "text drawn over the later box";
    EXPECT_GT(b.zaehlen(100, 280, 160, 305, dunkel), 50);
    EXPECT_EQ(b.zaehlen(162, 270, 300, 310, dunkel), 0) << "text escaped its clip";
    EXPECT_GT(b.zaehlen(100, 390, 140, 402, dunkel), 10);
    EXPECT_GT(b.zaehlen(100, 476, 150, 502, rot), 50);
    EXPECT_GT(b.zaehlen(150, 476, 260, 502, dunkel), 50);
    EXPECT_EQ(b.zaehlen(150, 476, 260, 502, rot), 0);
    const std::string text = probe::text(pdf);
    for (const char* w : {"WEISS AUF DUNKEL", "VERDECKT", "danach", "ROT schwarz"})
        EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << text;
}

}  // namespace
