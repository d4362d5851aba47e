// Receipt files: names, folders, the upload answers and the download.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cashbook/kassenbuch.hpp"
#include "core/datenbank.hpp"
#include "tests/cashbook/umgebung.hpp"
#include "tests/hilfe/datei.hpp"

using kassentest::Browser;
namespace fs = std::filesystem;

namespace {

using namespace std::string_literals;
// The `s` suffix keeps the full length. As a plain literal the text would end at the zero byte,
// and the comparisons would no longer cover binary content.
const std::string PDF = "%PDF-1.4\n\x00\x01\xff binär\n%%EOF\n"s;

// The id is set by hand because it becomes part of the stored file name, which the tests spell
// out: 42 gives "00042_".
long long mit_id(long long id, const std::string& datum = "2024-03-05",
                 const std::string& kategorie = "Strom") {
    kern::ex("INSERT INTO kasse(id,datum,typ,kategorie,betrag) VALUES(?,?,'ausgabe',?,10)",
             {id, datum, kategorie});
    return id;
}

// The entry must exist, since the result row is dereferenced without a check.
std::string beleg(long long id) {
    return kern::q1("SELECT beleg FROM kasse WHERE id=?", {id})->operator[](0).str();
}

// Status and body are joined into one string, so a single comparison covers both.
std::string hochladen(Browser& b, long long id, const std::string& name,
                      const std::string& inhalt = PDF) {
    const auto r =
        b.mehrteilig("/kasse/" + std::to_string(id) + "/beleg_hochladen", {}, name, inhalt);
    return std::to_string(r.status) + " " + r.body;
}

}  // namespace

// The stored path is the entry's month as folder, the id padded to five digits and the cleaned
// name. Folders are cut off for both kinds of slash, and the extension is put in lower case.
// Brackets and "#" turn into "_", a run of them into a single one: "###" leaves "_", hence
// "00042__.pdf". A name of blanks only becomes "Beleg".
TEST(Belege, NamenAusDemGesendetenPfad) {
    struct Fall {
        std::string gesendet, gespeichert;
    };
    // The name is cut to 60 characters, and the extension is added after that and not counted.
    std::string lang(100, 'x');
    const std::vector<Fall> faelle = {
        {"C:\\Scans\\Scan 03.PDF", "2024-03/00042_Scan 03.pdf"},
        {"/home/ich/Rechnung (März) #7.pdf", "2024-03/00042_Rechnung _März_ _7.pdf"},
        {"###.pdf", "2024-03/00042__.pdf"},
        {"   .JPG", "2024-03/00042_Beleg.jpg"},
        {lang + ".png", "2024-03/00042_" + std::string(60, 'x') + ".png"},
        {"Ωmega 日本.tiff", "2024-03/00042_Ωmega 日本.tiff"},
        {"a..b.HEIC", "2024-03/00042_a..b.heic"},
        {"../../x.pdf", "2024-03/00042_x.pdf"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.gesendet);
        // Each round uses id 42 again, so the entry of the round before has to go first.
        kassentest::leeren();
        mit_id(42);
        Browser b;
        EXPECT_EQ(hochladen(b, 42, f.gesendet), "200 {\"ok\":true}");
        EXPECT_EQ(beleg(42), f.gespeichert);
        EXPECT_EQ(testhilfe::lesen(kassenbuch::BELEG_DIR / f.gespeichert), PDF);
    }
}

// The id has six digits and shows that padding to five never shortens a longer one. The entry has
// no category, so the message calls it "Eintrag".
TEST(Belege, HochladenAntworten) {
    kassentest::leeren();
    mit_id(123456, "2024-02-29", "");
    Browser b;
    // A refused file is answered with status 200 and "ok" false; only a missing entry gives 404.
    const std::string falsch =
        "200 {\"ok\":false,\"fehler\":\"Bitte eine PDF-Datei oder ein Foto verwenden.\"}";
    EXPECT_EQ(hochladen(b, 9, "a.pdf"),
              "404 {\"ok\":false,\"fehler\":\"Eintrag nicht gefunden.\"}");
    EXPECT_EQ(hochladen(b, 123456, "a.docx"), falsch);
    // A leading dot with nothing before it doesn't count as an extension, so this is refused like
    // a name without one.
    EXPECT_EQ(hochladen(b, 123456, ".pdf"), falsch);
    EXPECT_EQ(hochladen(b, 123456, ""), falsch);
    EXPECT_EQ(beleg(123456), "");
    EXPECT_EQ(testhilfe::meldungen(b.get("/kasse").body), "");
    // A refused upload must leave no trace: no path in the entry, no message and no folder.
    EXPECT_FALSE(fs::exists(kassenbuch::BELEG_DIR / "2024-02"));

    EXPECT_EQ(hochladen(b, 123456, "erste.pdf"), "200 {\"ok\":true}");
    EXPECT_EQ(beleg(123456), "2024-02/123456_erste.pdf");
    EXPECT_EQ(testhilfe::meldungen(b.get("/kasse").body),
              "ok: Beleg an „Eintrag“ vom 29.02.2024 angehängt.\n");
    // a second file: the first stays, the entry points to the new one; the same name replaces
    hochladen(b, 123456, "zweite.jpg", "JPG");
    EXPECT_EQ(beleg(123456), "2024-02/123456_zweite.jpg");
    EXPECT_TRUE(fs::exists(kassenbuch::BELEG_DIR / "2024-02/123456_erste.pdf"));
    // The extension is stored in lower case, so this name meets the existing "zweite.jpg" and
    // overwrites it.
    hochladen(b, 123456, "zweite.JPG", "NEU");
    EXPECT_EQ(testhilfe::lesen(kassenbuch::BELEG_DIR / "2024-02/123456_zweite.jpg"), "NEU");

    // a deletion marker still takes a receipt
    kern::ex(
        "INSERT INTO kasse(id,datum,typ,kategorie,betrag,text,dauer_id) "
        "VALUES(77,'2024-04-01','ausgabe','Kredit',0,'(gelöscht)',1)");
    // Loading the page uses up the messages of the two uploads above; otherwise they would appear
    // in the exact comparison below.
    b.get("/kasse");
    EXPECT_EQ(hochladen(b, 77, "m.pdf"), "200 {\"ok\":true}");
    EXPECT_EQ(testhilfe::meldungen(b.get("/kasse").body),
              "ok: Beleg an „Kredit“ vom 01.04.2024 angehängt.\n");
}

TEST(Belege, AnsehenImBrowserUnd404) {
    kassentest::leeren();
    mit_id(42);
    mit_id(43);
    Browser b;
    hochladen(b, 42, "C:\\Scans\\Scan 03.PDF");
    const auto r = b.get("/kasse/42/beleg");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, PDF);
    EXPECT_EQ(r.get_header_value("Content-Type"), "application/pdf");
    const std::string cd = r.get_header_value("Content-Disposition");
    // `rfind` with position 0 tests for a prefix: the browser is to show the file and not save it.
    EXPECT_EQ(cd.rfind("inline;", 0), 0u) << cd;
    EXPECT_NE(cd.find("00042_Scan 03.pdf"), std::string::npos) << cd;

    EXPECT_EQ(b.get("/kasse/43/beleg").status, 404);   // no receipt
    EXPECT_EQ(b.get("/kasse/999/beleg").status, 404);  // no entry
    EXPECT_EQ(b.get("/kasse/abc/beleg").status, 404);
    // a path outside the receipts folder is never served, even when the file exists
    fs::create_directories(kassenbuch::BELEG_DIR);
    // The file really exists next to the receipts folder, so the 404 below comes from the check of
    // the path and not from a missing file. The last path is absolute, and joining an absolute
    // path to a folder with `/` drops the folder.
    std::ofstream(kassenbuch::BELEG_DIR.parent_path() / "x.pdf") << "geheim";
    for (const char* weg : {"../x.pdf", "2024-03/../../x.pdf", "/etc/passwd"}) {
        kern::ex("UPDATE kasse SET beleg=? WHERE id=43", {weg});
        EXPECT_EQ(b.get("/kasse/43/beleg").status, 404) << weg;
    }
    // The entry still names the file, but the file is gone: this too must end in 404 and not in a
    // server error.
    fs::remove(kassenbuch::BELEG_DIR / "2024-03/00042_Scan 03.pdf");
    EXPECT_EQ(b.get("/kasse/42/beleg").status, 404);
    // Entry 43 still holds the last path from the loop; the upload replaces it, and the receipt
    // can be served again.
    b.mehrteilig("/kasse/43/beleg_hochladen", {}, "s.TIF", "II*");
    EXPECT_EQ(b.get("/kasse/43/beleg").get_header_value("Content-Type"), "image/tiff");
}

TEST(Belege, MitDenFormularen) {
    kassentest::leeren();
    Browser b;
    auto r = b.mehrteilig("/kasse/neu", {{"betrag", "9"}, {"datum", "2024-03-05"}}, "Quittung.pdf");
    EXPECT_EQ(b.folgen(r), "ok: Ausgabe gespeichert (mit Beleg).\n");
    // The form assigns the id itself, so it is read back; the table holds just this one entry.
    const long long k = kern::q1("SELECT id FROM kasse")->operator[](0).as_int();
    char erwartet[64];
    std::snprintf(erwartet, sizeof erwartet, "2024-03/%05lld_Quittung.pdf", k);
    EXPECT_EQ(beleg(k), erwartet);

    r = b.mehrteilig("/kasse/neu", {{"betrag", "9"}, {"datum", "2024-03-05"}, {"typ", "einnahme"}},
                     "Brief.docx");
    // A refused file doesn't hold up the entry: it is saved without a receipt, and both messages
    // appear, the error first.
    EXPECT_EQ(b.folgen(r),
              "err: Beleg „Brief.docx“ nicht gespeichert – erlaubt sind PDF und Bilder.\n"
              "ok: Einnahme gespeichert.\n");

    const std::string pfad = "/kasse/" + std::to_string(k) + "/speichern";
    // a new file wins over detaching; it goes into the folder of the new date
    r = b.mehrteilig(pfad, {{"betrag", "9"}, {"datum", "2024-04-01"}, {"beleg_weg", "1"}},
                     "neu.png");
    EXPECT_EQ(b.folgen(r), "ok: Eintrag gespeichert.\n");
    // The month folder follows the date sent with the form, so the new file goes to 2024-04
    // although the entry began in 2024-03.
    std::snprintf(erwartet, sizeof erwartet, "2024-04/%05lld_neu.png", k);
    EXPECT_EQ(beleg(k), erwartet);
    // a refused file and detaching: detached, both messages
    r = b.mehrteilig(pfad, {{"betrag", "9"}, {"datum", "2024-04-01"}, {"beleg_weg", "1"}}, "x.exe");
    EXPECT_EQ(b.folgen(r),
              "err: Beleg „x.exe“ nicht gespeichert – erlaubt sind PDF und Bilder.\n"
              "ok: Eintrag gespeichert.\n");
    // The refused file can't take the place of the old receipt, so detaching applies and the path
    // is emptied.
    EXPECT_EQ(beleg(k), "");
    // a refused entry stores no file
    r = b.mehrteilig("/kasse/neu", {{"betrag", "0"}}, "nie.pdf");
    EXPECT_EQ(b.folgen(r), "err: Bitte Datum und einen Betrag größer 0 eingeben.\n");
    EXPECT_FALSE(fs::exists(kassenbuch::BELEG_DIR / "2024-05"));
}
