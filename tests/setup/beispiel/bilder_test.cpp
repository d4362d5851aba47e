// The drawn beach pictures: pixels of both variants on the drawn buffer, the files for the
// first two houses only, an existing picture kept, a baseline JPEG of 1600 × 1000.
#include "setup/bilder.hpp"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "documents/wasserzeichen.hpp"
#include "lib/image/image.hpp"
#include "lib/platform/read_file.hpp"
#include "tests/setup/beispiel/umgebung.hpp"

using namespace beispiel_test;
namespace fs = std::filesystem;

namespace {

std::string pixel(const std::string& rgb, int x, int y) {
    const size_t o = (static_cast<size_t>(y) * beispieldaten::BILD_BREITE + x) * 3;
    return std::to_string(static_cast<unsigned char>(rgb[o])) + "," +
           std::to_string(static_cast<unsigned char>(rgb[o + 1])) + "," +
           std::to_string(static_cast<unsigned char>(rgb[o + 2]));
}

fs::path datei(int64_t hid) {
    return dokumente::wz_dir() / ("haus_" + std::to_string(hid) + ".jpg");
}

std::string lesen(int64_t hid) {
    return platform::read_file(datei(hid)).value_or("(fehlt)");
}

// Mean of each channel in a 20 × 20 patch of encoded data.
std::array<double, 3> flecken(const std::string& jpeg, int x, int y) {
    std::array<double, 3> out{-1, -1, -1};
    VipsImage* b = vips_image_new_from_buffer(jpeg.data(), jpeg.size(), "", nullptr);
    VipsImage* aus = nullptr;
    VipsImage* werte = nullptr;
    if (b && !vips_extract_area(b, &aus, x, y, 20, 20, nullptr) &&
        !vips_stats(aus, &werte, nullptr))
        for (int band = 0; band < 3; ++band) out[band] = *VIPS_MATRIX(werte, 4, band + 1);
    for (VipsImage* p : {werte, aus, b})
        if (p) g_object_unref(p);
    return out;
}

void nahe(const std::array<double, 3>& ist, const std::array<double, 3>& soll) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ist[k], soll[k], 3) << "Kanal " << k;
}

}  // namespace

TEST(Strandbild, Pixel) {
    const std::string bild[2] = {beispieldaten::strandbild(0), beispieldaten::strandbild(1)};
    ASSERT_EQ(bild[0].size(), 1600u * 1000u * 3u);
    struct Fall {
        int bild, x, y;
        const char* farbe;
    };
    const Fall faelle[] = {
        {0, 0, 0, "60,120,200"},     // top colour exactly
        {0, 1599, 1, "60,120,199"},  // 199.85 cut, not rounded
        {0, 0, 549, "249,179,120"},  // last sky row short of the horizon colour
        {1, 0, 0, "40,90,160"},
        {1, 0, 549, "149,199,229"},
        {0, 0, 550, "30,110,160"},   // sea
        {0, 0, 750, "230,205,160"},  // sand over the sea's last row
        {1, 1599, 999, "230,205,160"},
        {0, 1088, 375, "255,215,120"},  // sun: centre, both corners of its box, outside it
        {1, 1088, 375, "255,215,120"},
        {0, 1088, 280, "255,215,120"},
        {0, 1088, 470, "255,215,120"},
        {0, 992, 375, "255,215,120"},
        {0, 1184, 375, "255,215,120"},
        {0, 1088, 279, "156,150,159"},
        {0, 993, 281, "157,150,159"},  // near a box corner: sky
        {0, 800, 650, "30,110,160"},
        {1, 800, 650, "30,110,160"},
        {0, 372, 700, "90,60,35"},  // trunk middle; butt ends at both end points
        {0, 352, 949, "90,60,35"},
        {0, 352, 962, "230,205,160"},
        {1, 1300, 700, "90,60,35"},
        {0, 180, 508, "40,110,50"},  // frond ends
        {0, 620, 508, "40,110,50"},
        {1, 1548, 508, "40,110,50"},
        {1, 1170, 412, "40,110,50"},  // frond drawn over the sun
        {0, 1170, 412, "255,215,120"},
        {0, 1280, 700, "30,110,160"},  // each palm only on its side
        {1, 372, 700, "30,110,160"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(pixel(bild[f.bild], f.x, f.y), f.farbe)
            << "Bild " << f.bild << " (" << f.x << ", " << f.y << ")";
}

TEST(Strandbild, ErsteZweiHaeuserVorhandenesBildBleibt) {
    leeren();
    beispieldaten::wasserzeichen_bilder(A(), {});
    EXPECT_TRUE(fs::is_directory(dokumente::wz_dir()));
    EXPECT_TRUE(fs::is_empty(dokumente::wz_dir()));

    std::ofstream(datei(7), std::ios::binary) << "ein hochgeladenes Foto";
    beispieldaten::wasserzeichen_bilder(A(), {7, 4, 9});
    EXPECT_EQ(lesen(7), "ein hochgeladenes Foto");
    EXPECT_FALSE(fs::exists(datei(9)));

    // the second variant, encoded baseline at quality 82
    const std::string jpeg = lesen(4);
    EXPECT_TRUE(jpeg == image::rgb_jpeg(beispieldaten::strandbild(1), 1600, 1000, {82, false}));
    const image::Size s = image::probe(jpeg);
    EXPECT_EQ(s.width, 1600);
    EXPECT_EQ(s.height, 1000);
    EXPECT_EQ(s.bands, 3);
    EXPECT_NE(jpeg.find("\xff\xc0"), std::string::npos);
    EXPECT_EQ(jpeg.find("\xff\xc2"), std::string::npos);
    nahe(flecken(jpeg, 790, 100), {61.4, 111.4, 173.4});  // rows 100 to 119 of the sky
    nahe(flecken(jpeg, 790, 640), {30, 110, 160});

    // a drawn picture stays as well; one id gets the first variant
    const auto vorher = fs::last_write_time(datei(4));
    beispieldaten::wasserzeichen_bilder(A(), {4});
    EXPECT_EQ(fs::last_write_time(datei(4)), vorher);
    EXPECT_TRUE(lesen(4) == jpeg);
    beispieldaten::wasserzeichen_bilder(A(), {5});
    EXPECT_TRUE(lesen(5) == image::rgb_jpeg(beispieldaten::strandbild(0), 1600, 1000, {82, false}));
}
