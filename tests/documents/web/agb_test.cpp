// Terms PDFs: the file of the language or the German one, under the name of the file found.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/pfade.hpp"
#include "documents/agb.hpp"
#include "tests/documents/web/umgebung.hpp"

using namespace dokumenttest;
namespace fs = std::filesystem;

// Each row lays out which language files exist, asks for one over HTTP and then calls agb_datei
// directly, so route and function must agree on whether a file is found and under which name.
TEST(Agb, SpracheOderDeutsch) {
    struct Fall {
        std::vector<std::string> dateien;
        const char* lang;
        int status;
        const char* inhalt;
        const char* name;
    };
    // The fallback goes to German alone: with just "nl" on disk a request for "en" is a 404. The
    // match is exact, so "NL" gets the German file although "nl" exists.
    const Fall faelle[] = {
        {{"de", "nl"}, "nl", 200, "%PDF nl", "Algemene_voorwaarden_en_privacy.pdf"},
        {{"de"}, "nl", 200, "%PDF de", "AGB_und_Datenschutz.pdf"},
        {{"de", "en"}, "en", 200, "%PDF en", "Terms_and_Privacy.pdf"},
        {{"nl"}, "en", 404, "", ""},
        {{"de", "nl"}, "fr", 200, "%PDF de", "AGB_und_Datenschutz.pdf"},
        {{"de", "nl"}, "NL", 200, "%PDF de", "AGB_und_Datenschutz.pdf"},
        {{}, "de", 404, "", ""},
    };
    Browser b;
    for (const Fall& f : faelle) {
        // Files of the previous row would otherwise serve as a fallback. The row without files
        // leaves the folder itself missing, which must also end in a 404.
        fs::remove_all(dokumente::agb_dir());
        for (const auto& l : f.dateien) {
            fs::create_directories(dokumente::agb_dir());
            std::ofstream(dokumente::agb_dir() / ("AGB_" + l + ".pdf"), std::ios::binary)
                << "%PDF " << l;
        }
        const auto r = b.get(std::string("/agb/") + f.lang + ".pdf");
        EXPECT_EQ(r.status, f.status) << f.lang;
        const auto datei = dokumente::agb_datei(f.lang);
        EXPECT_EQ(datei.has_value(), f.status == 200) << f.lang;
        // On a 404 row datei is empty, so the dereferences below must not be reached.
        if (f.status != 200) continue;
        EXPECT_EQ(r.body, f.inhalt);
        EXPECT_EQ(r.get_header_value("Content-Type"), "application/pdf");
        EXPECT_EQ(r.get_header_value("Content-Disposition"),
                  std::string("inline; filename=\"") + f.name + "\"");
        EXPECT_EQ(datei->second, f.name);
        // Adding 5 skips "%PDF ", so "%PDF de" yields "de" and the path AGB_de.pdf, the file
        // really served rather than the one asked for.
        EXPECT_EQ(datei->first,
                  dokumente::agb_dir() / ("AGB_" + std::string(f.inhalt + 5) + ".pdf"));
    }
    fs::remove_all(dokumente::agb_dir());
}
