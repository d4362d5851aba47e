#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "layout/wasserzeichen.hpp"
#include "lib/pdf/document.hpp"
#include "tests/hilfe/dokumente.hpp"
#include "tests/lib/pdf/pdf_probe.hpp"

namespace {

using pdf::mm;

// The page as grey pixels, 5 per millimetre.
struct Raster {
    int w = 0, h = 0;
    std::string px;
    bool dunkel(double x_mm, double y_mm) const {
        const int x = static_cast<int>(x_mm * 5), y = static_cast<int>(y_mm * 5);
        return static_cast<unsigned char>(px[static_cast<size_t>(y) * w + x]) < 200;
    }
};

Raster rastern(const std::string& pdf) {
    probe::File f(pdf);
    const std::string aus = f.path() + "-bild";
    probe::run("pdftoppm -r 127 -gray -singlefile '" + f.path() + "' '" + aus + "'");
    std::ifstream in(aus + ".pgm", std::ios::binary);
    std::string magic;
    Raster r;
    int max = 0;
    in >> magic >> r.w >> r.h >> max;
    in.get();
    r.px.assign(std::istreambuf_iterator<char>(in), {});
    std::remove((aus + ".pgm").c_str());
    return r;
}

// First and last dark millimetre (from the top) down the page's middle column.
std::pair<double, double> senkrecht(const Raster& r) {
    double oben = -1, unten = -1;
    for (int y = 0; y < r.h; ++y)
        if (r.dunkel(105, y / 5.0)) {
            if (oben < 0) oben = y / 5.0;
            unten = (y + 1) / 5.0;
        }
    return {oben, unten};
}

TEST(Wasserzeichen, PaintsBelowItsPositionClippedAboveTheFoot) {
    struct Fall {
        const char* name;
        int bw, bh;
        double position_mm, reserve_mm;
        double oben_mm, unten_mm;  // from the top edge
    };
    const double zwei_pt = 2 / mm;
    const Fall faelle[] = {
        // 180 × 135 mm, 184 mm free: whole.
        {"landscape, room enough", 1600, 1200, 200, 0, 97 + zwei_pt, 97 + zwei_pt + 135},
        // 180 × 240 mm, 120 mm free: the upper 120 mm.
        {"portrait at 136 mm", 1200, 1600, 136, 0, 161 + zwei_pt, 281 + zwei_pt},
        // 34 mm free is less than the 40 mm minimum.
        {"landscape at 50 mm", 1600, 1200, 50, 0, 247 + zwei_pt, 287 + zwei_pt},
        // The closing block's room is kept free.
        {"with a reserve", 1600, 1200, 136, 30, 161 + zwei_pt, 251 + zwei_pt},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const double reserve = f.reserve_mm * mm;
        pdf::Document doc;
        doc.page = pdf::PageSetup::a4_portrait(22 * mm, 15 * mm, 0, 0);
        const double ftop = doc.page.height - doc.page.frame_padding;
        const std::vector<pdf::FlowablePtr> story{
            std::make_shared<pdf::Spacer>(1, ftop - f.position_mm * mm),
            std::make_shared<layout::Wasserzeichen>(
                pdf::JpegImage::read(testhilfe::jpeg(f.bw / 10, f.bh / 10)), reserve)};
        const Raster r = rastern(pdf::build(doc, story).pdf);
        const auto [oben, unten] = senkrecht(r);
        EXPECT_NEAR(oben, f.oben_mm, 0.5);
        EXPECT_NEAR(unten, f.unten_mm, 0.5);
        // Full width, centred on the page whatever the margins.
        const double mitte = (oben + unten) / 2;
        EXPECT_FALSE(r.dunkel(14.5, mitte));
        EXPECT_TRUE(r.dunkel(15.5, mitte));
        EXPECT_TRUE(r.dunkel(194.5, mitte));
        EXPECT_FALSE(r.dunkel(195.5, mitte));
    }
}

}  // namespace
