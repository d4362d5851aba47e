// House photos: stored upright and shrunk, faded by the strength setting, served without
// cache, a damaged file giving none; the preset pictures copied once.
#include <gtest/gtest.h>
#include <vips/vips.h>

#include <filesystem>
#include <fstream>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/pfade.hpp"
#include "documents/einrichten.hpp"
#include "documents/wasserzeichen.hpp"
#include "language/filter.hpp"
#include "lib/image/image.hpp"
#include "lib/platform/read_file.hpp"
#include "tests/hilfe/antwort.hpp"
#include "tests/hilfe/dokumente.hpp"
#include "tests/hilfe/webserver.hpp"

namespace fs = std::filesystem;

namespace {

// Set up during static initialisation, before main() runs the tests; the route test takes the port
// of the running server from it.
auto* umgebung = testhilfe::anmelden<testhilfe::WebUmgebung>(
    "wasserzeichen", kern::Registrierungen{i18n::einrichten_filter, {dokumente::einrichten}});

// Owns one reference to a vips image and drops it at the end of the scope. Functions of vips fill
// p through its address, so p has to be null before such a call or the earlier reference is lost.
// Do not copy a filled Bild: both destructors would release the same reference.
struct Bild {
    VipsImage* p = nullptr;
    ~Bild() {
        if (p) g_object_unref(p);
    }
};

// A w × h picture with `bands` bands of one grey value, encoded by `format` (".jpg", ".png").
std::string bild(int w, int h, int bands, double grau, const char* format, int orientierung = 0) {
    Bild schwarz, b;
    // Every band becomes 0 · 1.0 + grau, kept at 8 bits by "uchar". With 4 bands the alpha band
    // gets the same value, so grau 0 gives fully transparent black.
    if (vips_black(&schwarz.p, w, h, "bands", bands, nullptr) ||
        vips_linear1(schwarz.p, &b.p, 1.0, grau, "uchar", TRUE, nullptr))
        throw std::runtime_error("vips");
    // Only the metadata tag is set and the pixels stay as they are. A 400 × 200 picture with tag 6
    // is therefore stored lying down and has to come out as 200 × 400.
    if (orientierung) vips_image_set_int(b.p, "orientation", orientierung);
    void* buf = nullptr;
    size_t n = 0;
    if (vips_image_write_to_buffer(b.p, format, &buf, &n, nullptr))
        throw std::runtime_error("vips save");
    // The buffer was allocated by vips and must be released with g_free, so the bytes are copied
    // into the string first.
    std::string out(static_cast<const char*>(buf), n);
    g_free(buf);
    return out;
}

// Mean of all channels of encoded data.
double mittel(const std::string& daten) {
    Bild b;
    // vips reads from the caller's memory without copying it. daten outlives b here, also when a
    // temporary is passed, because that lives until the full expression ends.
    b.p = vips_image_new_from_buffer(daten.data(), daten.size(), "", nullptr);
    double m = -1;
    if (!b.p || vips_avg(b.p, &m, nullptr)) throw std::runtime_error("vips avg");
    return m;
}

// Puts a file in place without going through wasserzeichen_speichern, so tests can plant damaged
// or dummy content. An existing file is overwritten. The temporary stream closes at the end of its
// statement, so the bytes are on disk before the caller reads them. The directory is created each
// time because aufraeumen() removes it.
void schreiben(const fs::path& p, const std::string& daten) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << daten;
}

void aufraeumen() {
    fs::remove_all(dokumente::wz_dir());
    kern::ex("DELETE FROM houses");
    // Without this an AUTOINCREMENT table would go on counting, and the house ids from 1 that the
    // preset cases rely on would drift from case to case.
    kern::ex("DELETE FROM sqlite_sequence WHERE name='houses'");
    kern::einstellung_setzen("wasserzeichen_staerke", "15");
    kern::einstellung_setzen("wasserzeichen_vorgabe", "");
}

}  // namespace

TEST(Wasserzeichen, SpeichernRichtetAufUndVerkleinert) {
    aufraeumen();
    struct Fall {
        const char* name;
        std::string daten;
        int w, h;
    };
    // The longer side is limited to 1600: 4000 × 3000 is scaled by 0.4 to 1600 × 1200, and the
    // portrait picture to 1200 × 1600. Smaller pictures keep their size. Whatever the input has,
    // 1, 3 or 4 bands, the result has 3.
    const Fall faelle[] = {
        {"4000 × 3000 shrinks to the box", bild(4000, 3000, 3, 90, ".jpg"), 1600, 1200},
        {"portrait", bild(3000, 4000, 3, 90, ".jpg"), 1200, 1600},
        {"800 × 600 is never enlarged", bild(800, 600, 3, 90, ".jpg"), 800, 600},
        {"EXIF orientation 6 stands upright", bild(400, 200, 3, 90, ".jpg", 6), 200, 400},
        {"PNG with transparency becomes RGB", bild(300, 100, 4, 0, ".png"), 300, 100},
        {"grey PNG becomes RGB", bild(50, 60, 1, 30, ".png"), 50, 60},
    };
    for (const Fall& f : faelle) {
        // All cases use id 7, so each save also has to replace the file of the case before.
        dokumente::wasserzeichen_speichern(7, f.daten);
        const auto p = dokumente::wasserzeichen_datei(7);
        ASSERT_TRUE(p) << f.name;
        EXPECT_EQ(*p, dokumente::wz_dir() / "haus_7.jpg");
        const std::string gespeichert = *platform::read_file(*p);
        // JPEG data starts with the bytes FF D8; rfind with position 0 is a prefix test.
        EXPECT_EQ(gespeichert.rfind("\xFF\xD8", 0), 0u) << f.name << ": a JPEG";
        const image::Size s = image::probe(gespeichert);
        EXPECT_EQ(s.width, f.w) << f.name;
        EXPECT_EQ(s.height, f.h) << f.name;
        EXPECT_EQ(s.bands, 3) << f.name;
    }
    // transparent black is flattened onto white, not kept as black
    dokumente::wasserzeichen_speichern(8, bild(20, 20, 4, 0, ".png"));
    // Flattened onto white the mean is close to 255, while kept black would be close to 0. The
    // limit of 250 leaves room for JPEG loss.
    EXPECT_GT(mittel(*platform::read_file(*dokumente::wasserzeichen_datei(8))), 250);
}

TEST(Wasserzeichen, KaputtesWirdNichtGespeichert) {
    aufraeumen();
    const std::string gut = bild(100, 80, 3, 90, ".jpg");
    dokumente::wasserzeichen_speichern(3, gut);
    const std::string vorher = *platform::read_file(*dokumente::wasserzeichen_datei(3));
    // Empty data, text, and a JPEG cut in half. The last one still begins like a valid picture, so
    // looking at the header alone would let it through. The file saved before must survive all
    // three byte for byte, which means it may be replaced only after the new data has proved
    // readable.
    for (const std::string& kaputt :
         {std::string(), std::string("kein Bild"), gut.substr(0, gut.size() / 2)})
        EXPECT_ANY_THROW(dokumente::wasserzeichen_speichern(3, kaputt)) << kaputt.size();
    EXPECT_EQ(*platform::read_file(*dokumente::wasserzeichen_datei(3)), vorher);
}

TEST(Wasserzeichen, Staerke) {
    struct Fall {
        const char* staerke;
        double a;
    };
    // The strength is a percentage held between 3 and 60: "-5" gives 0.03 and "99" gives 0.60.
    // Zero, empty, non-numeric and overflowing text fall back to 15, so "0" is 0.15 and not the
    // lower limit. Decimal comma and point both work, and blanks around the number are ignored.
    const Fall faelle[] = {{"15", 0.15}, {"0", 0.15},    {"1", 0.03},     {"-5", 0.03},
                           {"99", 0.60}, {"75", 0.60},   {"7,5", 0.075},  {"7.5", 0.075},
                           {"", 0.15},   {"viel", 0.15}, {"1e999", 0.15}, {" 20 ", 0.20}};
    for (const Fall& f : faelle)
        EXPECT_DOUBLE_EQ(dokumente::blendfaktor(f.staerke), f.a) << f.staerke;
}

TEST(Wasserzeichen, BlassMischtMitWeiss) {
    aufraeumen();
    schreiben(dokumente::wz_dir() / "haus_2.jpg", bild(64, 48, 3, 100, ".jpg"));
    // a·100 + 255·(1 − a)
    struct Fall {
        std::optional<std::string> staerke;
        double erwartet;
    };
    // 60 differs from the strengths passed below, so the case without one can only reach its value
    // through the setting.
    kern::einstellung_setzen("wasserzeichen_staerke", "60");
    // For grey 100: "15" gives 15 + 216.75 = 231.75. "2" is raised to 3 and gives 3 + 247.35 =
    // 250.35. Without a strength the setting gives 60 + 102 = 162. The tolerance of 2 absorbs the
    // loss from encoding as JPEG twice.
    for (const Fall& f : {Fall{"15", 231.75}, Fall{"2", 250.35}, Fall{std::nullopt, 162.0}}) {
        const auto jpeg = dokumente::wasserzeichen_blass(2, f.staerke);
        ASSERT_TRUE(jpeg);
        EXPECT_NEAR(mittel(*jpeg), f.erwartet, 2.0) << f.staerke.value_or("setting");
        const image::Size s = image::probe(*jpeg);
        EXPECT_EQ(s.width, 64);
        EXPECT_EQ(s.bands, 3);
    }
    EXPECT_FALSE(dokumente::wasserzeichen_blass(5, "15")) << "no picture";
    EXPECT_FALSE(dokumente::wasserzeichen_blass(0, "15"));
}

TEST(Wasserzeichen, RouteOhneCacheUndKaputteDatei) {
    aufraeumen();
    httplib::Client c("127.0.0.1", umgebung->port());
    schreiben(dokumente::wz_dir() / "haus_4.jpg", bild(64, 48, 3, 100, ".jpg"));
    auto r = c.Get("/wasserzeichen/4.jpg");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-cache");
    // The route serves the faded picture. At strength 15, grey 100 comes out near 231.75 and the
    // black upload below near 216.75, so a drop of more than 5 proves that the new file was read.
    const double erstes = mittel(r->body);

    // a new upload shows at the next request
    dokumente::wasserzeichen_speichern(4, bild(64, 48, 3, 0, ".jpg"));
    r = c.Get("/wasserzeichen/4.jpg");
    EXPECT_LT(mittel(r->body), erstes - 5);

    // zero bytes and a half-written file: no picture, though the file is there
    const std::string jpeg = bild(64, 48, 3, 100, ".jpg");
    // wasserzeichen_datei() still reports the file, because it is there. wasserzeichen_blass() has
    // to decode it and gives nothing, and the route answers that with 404. Cutting 40 bytes off
    // the end leaves the header intact, so the damage shows only in the picture data.
    for (const std::string& inhalt : {std::string(), jpeg.substr(0, jpeg.size() - 40)}) {
        schreiben(dokumente::wz_dir() / "haus_4.jpg", inhalt);
        EXPECT_TRUE(dokumente::wasserzeichen_datei(4));
        EXPECT_FALSE(dokumente::wasserzeichen_blass(4, "15")) << inhalt.size();
        EXPECT_EQ(testhilfe::antwort(c.Get("/wasserzeichen/4.jpg")).status, 404) << inhalt.size();
    }
    EXPECT_EQ(testhilfe::antwort(c.Get("/wasserzeichen/0.jpg")).status, 404);
    EXPECT_EQ(testhilfe::antwort(c.Get("/wasserzeichen/9.jpg")).status, 404);
}

TEST(Wasserzeichen, Vorgaben) {
    struct Fall {
        const char* name;
        std::vector<std::string> haeuser;  // ids from 1
        const char* marke;
        std::vector<std::string> vorgaben;  // preset files present
        std::vector<int> eigene;            // houses with a picture of their own
        const char* marke_danach;
        std::vector<std::pair<int, std::string>> bilder;  // house -> preset expected in its file
    };
    // With default house names korsande goes to house 2 and villa_orsela to house 1; a house name
    // containing the preset's words, in either case, comes first. A key listed in the marker is
    // done and its preset is not copied again, even if the house has no file. That is why the old
    // marker, counted as korsande, leaves house 2 without a picture.
    const Fall faelle[] = {
        {"default houses take the standard ids",
         {"Haus 1", "Haus 2"},
         "",
         {"korsande", "villa_orsela"},
         {},
         "korsande,villa_orsela",
         {{2, "korsande"}, {1, "villa_orsela"}}},
        {"a name match wins over the standard id",
         {"Haus 1", "Haus 2", "Ferienhaus", "Strand", "Villa ORSELA"},
         "",
         {"villa_orsela"},
         {},
         "villa_orsela",
         {{5, "villa_orsela"}}},
        {"an own picture stays; the key is marked all the same",
         {"Haus 1", "Korsande Süd"},
         "",
         {"korsande"},
         {2},
         "korsande",
         {{2, "eigen"}}},
        {"an old marker counts as the first preset",
         {"Haus 1", "Haus 2"},
         "2024-01-01",
         {"korsande", "villa_orsela"},
         {},
         "korsande,villa_orsela",
         {{1, "villa_orsela"}}},
        {"a known key keeps the other open",
         {"Haus 1", "Haus 2"},
         "villa_orsela",
         {"korsande", "villa_orsela"},
         {},
         "korsande,villa_orsela",
         {{2, "korsande"}}},
        {"no house for a preset: stays unmarked", {"Haus 1"}, "", {"korsande"}, {}, "", {}},
        {"a missing preset file: stays unmarked",
         {"Haus 1", "Haus 2"},
         "",
         {"villa_orsela"},
         {},
         "villa_orsela",
         {{1, "villa_orsela"}}},
    };
    for (const Fall& f : faelle) {
        aufraeumen();
        // Ids follow the order of the names, starting at 1.
        for (const auto& h : f.haeuser) kern::ex("INSERT INTO houses(name) VALUES(?)", {h});
        kern::einstellung_setzen("wasserzeichen_vorgabe", f.marke);
        // The files hold plain text and no picture. The preset step therefore has to copy bytes
        // without decoding them, and the text later tells which preset reached which house.
        for (const auto& v : f.vorgaben)
            schreiben(dokumente::wz_dir() / ("vorgabe_" + v + ".jpg"), "bild:" + v);
        for (const int h : f.eigene)
            schreiben(dokumente::wz_dir() / ("haus_" + std::to_string(h) + ".jpg"), "bild:eigen");
        auto con = kern::db();
        dokumente::wasserzeichen_vorgabe(con);
        // The marker is written through con, so it is committed before the settings are read back.
        con.commit();
        EXPECT_EQ(kern::einstellung(kern::get_settings(), "wasserzeichen_vorgabe"), f.marke_danach)
            << f.name;
        size_t bilder = 0;
        // Counting the haus_ files catches a preset copied to a house that is not listed; the
        // vorgabe_ files are left out. The iterator throws if the directory is absent, so each
        // case needs at least one preset file.
        for (const auto& e : fs::directory_iterator(dokumente::wz_dir()))
            bilder += e.path().filename().string().rfind("haus_", 0) == 0;
        EXPECT_EQ(bilder, f.bilder.size() + 0) << f.name;
        for (const auto& [h, v] : f.bilder)
            EXPECT_EQ(
                platform::read_file(dokumente::wz_dir() / ("haus_" + std::to_string(h) + ".jpg"))
                    .value_or(""),
                "bild:" + v)
                << f.name;
    }
}
