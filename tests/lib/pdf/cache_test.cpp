// Layouts shared within a document: equal text in another font, size, width or alignment must
// never take a neighbour's layout, and a measure before drawing must match what is drawn.
#include <gtest/gtest.h>

#include <map>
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

}  // namespace
