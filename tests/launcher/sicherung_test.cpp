// The real program backs up at its start and at its end; a start and end without changes
// add nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "lib/db/sqlite.hpp"
#include "tests/launcher/testprogramm.hpp"

namespace {

namespace fs = std::filesystem;
using testprogramm::warten_bis;

// getline drops the line ends, so a final newline gives no extra empty entry and the size is the
// number of backups noted.
std::vector<std::string> zeilen(const fs::path& datei) {
    std::vector<std::string> out;
    std::istringstream in(testprogramm::lesen(datei));
    for (std::string z; std::getline(in, z);) out.push_back(z);
    return out;
}

TEST(Sicherung, BeimStartUndBeimEnde) {
    testprogramm::Ordner o;
    const fs::path ziel = o.pfad / "ziel";
    fs::create_directories(ziel);
    fs::create_directories(o.daten());
    {
        // The backup target has to be in the settings before the program starts. The block ends
        // this connection before the program opens the same database.
        sql::Connection c = sql::Connection::open(o.daten() / "buchungen.db");
        c.script("CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT)");
        c.execute("INSERT INTO settings VALUES('backup_ordner', ?)", {ziel.string()});
        c.commit();
    }
    const fs::path protokoll = ziel / "Sicherungsprotokoll.txt";

    testprogramm::Lauf p(o.starten());
    ASSERT_TRUE(testprogramm::warten_solange(p.p, [&] { return o.lebt(); }));
    // The start backup must be noted before the change below is posted. If it already contained
    // the new guest, the end would have nothing left to save and the second line would be missing.
    ASSERT_TRUE(warten_bis([&] { return fs::exists(protokoll); })) << o.log_text();
    auto c = o.client();
    auto aenderung = c.Post("/gast/neu", httplib::Params{{"name", "Eva Ek"}});
    ASSERT_TRUE(aenderung);
    EXPECT_EQ(aenderung->status, 302);
    o.beenden();
    EXPECT_EQ(testprogramm::ende_abwarten(p.p), 0);

    std::vector<std::string> z = zeilen(protokoll);
    ASSERT_EQ(z.size(), 2u) << o.log_text();
    EXPECT_NE(z[0].find("  Programmstart: Daten/buchungen_"), std::string::npos) << z[0];
    EXPECT_NE(z[0].find(", Programm/Programm_"), std::string::npos) << z[0];
    EXPECT_NE(z[1].find("  Programmende: Daten/buchungen_"), std::string::npos) << z[1];
    // Only the data changed during the run, so the end line names a data copy but no program copy.
    EXPECT_EQ(z[1].find("Programm/"), std::string::npos) << z[1];

    testprogramm::Lauf zweit(o.starten());
    ASSERT_TRUE(testprogramm::warten_solange(zweit.p, [&] { return o.lebt(); }));
    o.beenden();
    EXPECT_EQ(testprogramm::ende_abwarten(zweit.p), 0);
    // Comparing the whole list shows that the unchanged second run neither added a line nor
    // altered the two old ones.
    EXPECT_EQ(zeilen(protokoll), z);
    const std::string log = o.log_text();
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

}  // namespace
