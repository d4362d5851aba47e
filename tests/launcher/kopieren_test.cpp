/*
 * Tests copying the data to a new folder while the old one stays in place. daten_kopieren receives
 * the database file and a target, and brings along the known folders beside the database. The
 * first test checks what is copied, merged or left out, the second what still arrives when one
 * file cannot be read.
 */
#include <gtest/gtest.h>

#include <thread>

#include "launcher/datenort.hpp"
#include "lib/db/sqlite.hpp"
#include "tests/launcher/testprogramm.hpp"

namespace {

namespace fs = std::filesystem;
using testprogramm::lesen;
using testprogramm::schreiben;

TEST(Kopieren, DatenbankUndSeitenordnerInEinenNeuenOrdner) {
    testhilfe::TempOrdner t;
    const fs::path quelle = t.pfad / "alt";
    // The block closes this connection before the copy starts, and the commit makes both guests
    // visible to other connections.
    fs::create_directories(quelle);
    {
        sql::Connection c = sql::Connection::open(quelle / "buchungen.db");
        c.script("CREATE TABLE gaeste(id INTEGER PRIMARY KEY, name TEXT)");
        c.execute("INSERT INTO gaeste(name) VALUES ('Anna'), ('Bert')");
        c.commit();
    }
    schreiben(quelle / "agb/agb_de.pdf", "neu");
    schreiben(quelle / "belege/2024/beleg.jpg", "beleg");
    schreiben(quelle / "merinta_in_benutzung.json", "{}");
    schreiben(quelle / "gaeste_import_vorschau.json", "{}");
    schreiben(quelle / "fremd/x.txt", "x");
    // Set five hours back so that a preserved time differs clearly from the time of copying.
    const auto zeit = fs::last_write_time(quelle / "belege/2024/beleg.jpg") - std::chrono::hours(5);
    fs::last_write_time(quelle / "belege/2024/beleg.jpg", zeit);

    const fs::path ziel = t.pfad / "neu" / "a" / "b";
    // Files already in the target are merged: one with the same name is replaced, while one that
    // exists only there stays.
    schreiben(ziel / "agb/agb_en.pdf", "bleibt");
    schreiben(ziel / "agb/agb_de.pdf", "alt");

    // a writer on the source while the copy runs
    std::thread schreiber([&] {
        sql::Connection c = sql::Connection::open(quelle / "buchungen.db");
        for (int i = 0; i < 50; ++i) {
            c.execute("INSERT INTO gaeste(name) VALUES ('X')");
            c.commit();
        }
    });
    datenort::daten_kopieren(quelle / "buchungen.db", ziel);
    schreiber.join();

    sql::Connection k = sql::Connection::open(ziel / "buchungen.db");
    // Counts only the two guests committed before the copy. How many of the writer's 50 rows
    // arrive depends on timing.
    const auto n = k.query_one("SELECT count(*) FROM gaeste WHERE name IN ('Anna','Bert')");
    EXPECT_EQ((*n)[0].as_int(), 2);
    EXPECT_EQ(lesen(ziel / "agb/agb_de.pdf"), "neu");
    EXPECT_EQ(lesen(ziel / "agb/agb_en.pdf"), "bleibt");
    EXPECT_EQ(lesen(ziel / "belege/2024/beleg.jpg"), "beleg");
    EXPECT_EQ(fs::last_write_time(ziel / "belege/2024/beleg.jpg"), zeit);
    EXPECT_FALSE(fs::exists(ziel / "merinta_in_benutzung.json"));
    EXPECT_FALSE(fs::exists(ziel / "gaeste_import_vorschau.json"));
    EXPECT_FALSE(fs::exists(ziel / "fremd"));
    // The source has no such folder, so no empty one may appear in the target.
    EXPECT_FALSE(fs::exists(ziel / "kalender"));
    EXPECT_TRUE(fs::exists(quelle / "buchungen.db")) << "the old folder keeps its data";
}

TEST(Kopieren, DefekteDateiWirdGemeldetDieAnderenKommenMit) {
    testhilfe::TempOrdner t;
    const fs::path quelle = t.pfad / "alt";
    fs::create_directories(quelle);
    // The temporary connection creates the database file and closes again at the end of the
    // statement.
    sql::Connection::open(quelle / "buchungen.db");
    schreiben(quelle / "agb/b.pdf", "b");
    // The broken link fails when it is copied, yet b.pdf beside it must still arrive. The
    // exception therefore comes only after the rest of that folder.
    fs::create_symlink(quelle / "fehlt.pdf", quelle / "agb/a.pdf");  // points nowhere
    schreiben(quelle / "kalender/h.ics", "k");
    EXPECT_THROW(datenort::daten_kopieren(quelle / "buchungen.db", t.pfad / "neu"),
                 fs::filesystem_error);
    EXPECT_EQ(lesen(t.pfad / "neu/agb/b.pdf"), "b");
    EXPECT_TRUE(fs::exists(t.pfad / "neu/buchungen.db"));
    EXPECT_FALSE(fs::exists(t.pfad / "neu/kalender")) << "the folders after a failed tree wait";
}

}  // namespace
