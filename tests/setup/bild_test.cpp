// House photos through the settings form: stored upright and shrunk as the documents'
// picture, removal before upload, a file that is no picture refused with a message while the
// rest of the save goes through.
#include <gtest/gtest.h>
#include <vips/vips.h>

#include <memory>

#include "core/datenbank.hpp"
#include "documents/wasserzeichen.hpp"
#include "lib/image/image.hpp"
#include "tests/hilfe/datei.hpp"
#include "tests/setup/umgebung.hpp"

using namespace einrichtung_test;
namespace fs = std::filesystem;

namespace {

// A w × h grey picture encoded as `format` (".jpg", ".png").
std::string bild(int w, int h, double grau, const char* format) {
    if (VIPS_INIT("test")) throw std::runtime_error("vips");
    const auto frei = [](VipsImage* p) {
        if (p) g_object_unref(p);
    };
    VipsImage *s = nullptr, *b = nullptr;
    // Black is 0, so linear1 gives 0 × 1 + grau for every pixel in all three bands. The || keeps
    // the second call from running on a null image.
    const bool fehler = vips_black(&s, w, h, "bands", 3, nullptr) ||
                        vips_linear1(s, &b, 1.0, grau, "uchar", TRUE, nullptr);
    // Both images get an owner before the throw below, so a failed step still releases whatever
    // was created.
    std::unique_ptr<VipsImage, decltype(frei)> schwarz(s, frei), grau_bild(b, frei);
    void* buf = nullptr;
    size_t n = 0;
    if (fehler || vips_image_write_to_buffer(b, format, &buf, &n, nullptr))
        throw std::runtime_error("vips");
    // Copied by length, since encoded data contains zero bytes; the vips buffer belongs to the
    // caller and needs g_free.
    std::string out(static_cast<const char*>(buf), n);
    g_free(buf);
    return out;
}

// A house without a picture gives an empty string, so "nothing before, nothing after" also
// compares as equal.
std::string gespeichert(int64_t h) {
    const auto p = dokumente::wasserzeichen_datei(h);
    return p ? testhilfe::lesen(*p) : "";
}

struct Fall {
    const char* was;
    std::string name, dateiname, inhalt;
    bool entfernen;
    // the stored picture afterwards: width × height, or "alt" / "keins"
    std::string danach;
    std::string meldungen;
};

}  // namespace

TEST(Hausfoto, HochladenUndEntfernen) {
    leeren();
    const int64_t h = haus("A");
    const std::string p = "h" + std::to_string(h) + "_";
    const std::string ok = "ok: Einstellungen gespeichert.\n";
    const Fall faelle[] = {
        {"JPG", "A", "foto.jpg", bild(40, 30, 90, ".jpg"), false, "40x30", ok},
        {"großes PNG, verkleinert", "A", "foto.png", bild(2000, 1000, 200, ".png"), false,
         "1600x800", ok},
        {"kein Bild", " Haus am See ", "brief.txt", "Sehr geehrte Damen und Herren", false, "alt",
         "err: Das Bild für  Haus am See  konnte nicht gelesen werden (bitte JPG oder PNG).\n" +
             ok},
        {"abgeschnittenes JPG", "A", "halb.jpg", bild(40, 30, 90, ".jpg").substr(0, 300), false,
         "alt", "err: Das Bild für A konnte nicht gelesen werden (bitte JPG oder PNG).\n" + ok},
        {"ohne Datei gewählt", "A", "", "", false, "alt", ok},
        // the old one goes first, so the new one is what remains
        {"entfernen und neu", "A", "neu.jpg", bild(64, 48, 10, ".jpg"), true, "64x48", ok},
        {"entfernen, dann kein Bild", "A", "x.gif", "GIF89a kaputt", true, "keins",
         "err: Das Bild für A konnte nicht gelesen werden (bitte JPG oder PNG).\n" + ok},
        {"nichts zu entfernen", "A", "", "", true, "keins", ok},
    };
    // One session and one house serve all cases, so each case starts from the picture the previous
    // one left: 40x30, then 1600x800, which the three "alt" cases must keep, then 64x48, then
    // none. Reordering the table changes what "alt" means.
    Sitzung s;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        const std::string vorher = gespeichert(h);
        Formular form;
        form.feld(p + "name", f.name).feld(p + "preis_nacht", "77");
        if (f.entfernen) form.feld(p + "wz_entfernen", "1");
        // The file part is sent in every case, with empty name and content when no file is chosen.
        // The declared type stays image/jpeg even for the PNG and the text, so only the content
        // can decide the outcome.
        form.datei(p + "wasserzeichen", f.dateiname, f.inhalt, "image/jpeg");
        s.senden(form);
        EXPECT_EQ(s.meldungen(), f.meldungen);
        const std::string nachher = gespeichert(h);
        if (f.danach == "alt") {
            EXPECT_EQ(nachher, vorher);
        } else if (f.danach == "keins") {
            EXPECT_FALSE(dokumente::wasserzeichen_datei(h));
        } else {
            // Fatal on purpose: the probe and the byte check below need data, and a failure here
            // ends the whole test, not just this case.
            ASSERT_FALSE(nachher.empty());
            const image::Size g = image::probe(nachher);
            EXPECT_EQ(std::to_string(g.width) + "x" + std::to_string(g.height), f.danach);
            // These three bytes open a JPEG, so the uploaded PNG must have been converted as well
            // as shrunk from 2000 × 1000 to 1600 × 800.
            EXPECT_EQ(nachher.substr(0, 3), "\xFF\xD8\xFF");
        }
        // the rest of the house is saved all the same
        EXPECT_EQ((*kern::q1("SELECT preis_nacht FROM houses WHERE id=?", {h}))[0].as_double(),
                  77.0);
        // Back to 0, so the 77 found in the next case can only come from that case's own save.
        kern::ex("UPDATE houses SET preis_nacht=0 WHERE id=?", {h});
    }
}

TEST(Hausfoto, SeiteZeigtDasFotoUndMeldetInDerOberflaechensprache) {
    leeren();
    const int64_t h = haus("A");
    const std::string p = "h" + std::to_string(h) + "_";
    Sitzung s;
    EXPECT_NE(s.b.get("/einstellungen").body.find("name=\"" + p + "wasserzeichen\""),
              std::string::npos);
    s.senden(Formular()
                 .feld(p + "name", "A")
                 .datei(p + "wasserzeichen", "a.jpg", bild(20, 20, 50, ".jpg")));
    // Reads away the messages of the first save, so that the later check sees only those of the
    // refused file.
    s.meldungen();
    const std::string seite = s.b.get("/einstellungen").body;
    EXPECT_NE(seite.find("name=\"" + p + "wz_entfernen\""), std::string::npos);
    EXPECT_NE(seite.find("/wasserzeichen/" + std::to_string(h) + ".jpg"), std::string::npos);

    setzen("ui_sprache", "en");
    s.senden(Formular().feld(p + "name", "Dune").datei(p + "wasserzeichen", "a.doc", "x"));
    const std::string m = s.meldungen();
    // The language goes back to German before the check, so a failing comparison does not leave
    // English behind for later tests. Only the first line is compared; the save's own message
    // follows it.
    setzen("ui_sprache", "de");
    EXPECT_EQ(m.substr(0, m.find('\n')),
              "err: The picture for Dune could not be read (please use JPG or PNG).");
}
