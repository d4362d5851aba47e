// The building blocks of a backup: program-file walk and fingerprint, database image,
// pruning and protocol line.
#include "backup/bausteine.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "lib/db/sqlite.hpp"
#include "lib/platform/sha256.hpp"
#include "tests/backup/hilfe.hpp"
#include "tests/hilfe/datei.hpp"
#include "tests/hilfe/testdaten.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sicherungstest;
using testhilfe::lesen;

// Strips the base from each path and keeps the order, so comparing the result with a list also
// checks the order of the walk. A path that does not begin with the base is reported as a failure.
std::vector<std::string> relativ(const std::vector<fs::path>& pfade, const fs::path& base) {
    std::vector<std::string> out;
    for (const fs::path& p : pfade) {
        EXPECT_EQ(p.string().rfind(base.string(), 0), 0u) << p;
        out.push_back(p.lexically_relative(base).generic_string());
    }
    return out;
}

TEST(Programmdateien, AuswahlUndReihenfolge) {
    testhilfe::TempOrdner t;
    const fs::path b = t.pfad / "programm";
    // Near misses stand side by side here: "belege/r.pdf" at the top is left out while
    // "Belege/r.pdf" and "daten/belege/q.pdf" are taken, so the match depends on upper and lower
    // case and on the place in the tree.
    for (const char* p : {"B.txt",
                          "a.html",
                          ".versteckt.css",
                          "foto.JPG",
                          "tavelund.log",
                          "tavelund",
                          "mail_einrichtung.json",
                          "mail_einrichtung_alt.txt",
                          "templates/kasse.html",
                          "sprachen/en.json",
                          "belege/r.pdf",
                          "Belege/r.pdf",
                          "daten/agb_de.pdf",
                          "daten/belege/q.pdf",
                          "daten/merinta_in_benutzung.json",
                          "daten/gaeste_import_vorschau.json",
                          "daten/buchungen.db",
                          "build/x.cpp",
                          "build-rel/y.hpp",
                          "node_modules/z.js",
                          "_sicherung_alt/s.txt",
                          ".git/h.txt",
                          "sicher/notiz.txt",
                          "sicher/Sicherungsprotokoll.txt",
                          "sicher/Daten/d.txt",
                          "sicher/Programm/letzter_stand.txt",
                          "sicher/Belege/b.pdf"})
        schreiben(b / p, p);
    // A walk that followed this link would list kasse.html a second time as "verweis/kasse.html";
    // the expected list has it once, under "templates".
    fs::create_directory_symlink(b / "templates", b / "verweis");
    std::vector<fs::path> ohne;
    for (const char* n : {"Daten", "Programm", "Belege", "Sicherungsprotokoll.txt"})
        ohne.push_back(fs::weakly_canonical(b / "sicher" / n));

    // Files of a folder come before its subfolders, and each group is in byte order: "B.txt"
    // before "a.html" because capitals sort first, then "Belege" before "daten".
    const std::vector<std::string> erwartet = {".versteckt.css",
                                               "B.txt",
                                               "a.html",
                                               "Belege/r.pdf",
                                               "daten/agb_de.pdf",
                                               "daten/belege/q.pdf",
                                               "sicher/notiz.txt",
                                               "sprachen/en.json",
                                               "templates/kasse.html"};
    EXPECT_EQ(relativ(sicherung::programm_dateien(b, ohne), b), erwartet);
    // without the exclusions the backup folder's files count like any other
    EXPECT_EQ(relativ(sicherung::programm_dateien(b), b).size(), erwartet.size() + 4);
}

TEST(Programmstand, SummeUeberPfadUndInhalt) {
    testhilfe::TempOrdner t;
    const fs::path b = t.pfad;
    const std::string leer = "e3b0c44298fc1c14";
    // An empty folder and a missing one give the same value, so a missing program folder is no
    // error here.
    EXPECT_EQ(sicherung::programm_stand(b), leer);
    EXPECT_EQ(sicherung::programm_stand(b / "fehlt"), leer);

    schreiben(b / "a.txt", "x");
    schreiben(b / "u" / "c.txt", "y");
    const std::string stand = sicherung::programm_stand(b);
    // Path and content are joined without separators in walk order, "a.txt" + "x" + "u/c.txt" +
    // "y", and the first 16 hex digits of the hash are kept.
    EXPECT_EQ(stand, platform::sha256_hex("a.txtxu/c.txty").substr(0, 16));

    // A new name and a new folder each change the value although the content stays "x". Moving the
    // file back brings the first value again.
    fs::rename(b / "a.txt", b / "b.txt");
    const std::string umbenannt = sicherung::programm_stand(b);
    EXPECT_NE(umbenannt, stand);
    fs::rename(b / "b.txt", b / "u" / "b.txt");
    EXPECT_NE(sicherung::programm_stand(b), umbenannt);
    fs::rename(b / "u" / "b.txt", b / "a.txt");
    EXPECT_EQ(sicherung::programm_stand(b), stand);
}

int summe(sql::Connection& c) {
    // An aggregate without GROUP BY yields one row, so the result can be dereferenced without a
    // check.
    return static_cast<int>(c.query_one("SELECT SUM(betrag) FROM konten")->operator[](0).as_int());
}

// Snapshots taken while another connection moves amounts between accounts: each one is a
// valid database holding one committed state, so the total never changes.
TEST(DbBytes, EinheitlichWaehrendGeschriebenWird) {
    testhilfe::TempOrdner t;
    const fs::path db = t.pfad / "buchungen.db";
    // 50 accounts of 100 each give the total of 5000 that every snapshot must show.
    konten_anlegen(db, 50, 100);
    std::atomic<bool> ende{false};
    std::atomic<int> buchungen{0};
    std::thread schreiber([&] {
        sql::Connection c = sql::Connection::open(db);
        // The loop ends by itself after 20000 rounds, even if the flag is never set.
        for (int i = 0; i < 20000 && !ende; ++i) {
            // Both ids stay within 1 to 50, so each update hits a row. For i = 0 the amount goes
            // from 1 to 4. The two never coincide, since they differ by 6i + 3, which is odd,
            // modulo the even 50.
            const int von = 1 + i % 50, nach = 1 + (i * 7 + 3) % 50;
            // Between the two updates the total is 4997. A snapshot that caught only the first one
            // would show it, so both belong to one commit.
            c.execute("UPDATE konten SET betrag=betrag-3 WHERE id=?", {von});
            c.execute("UPDATE konten SET betrag=betrag+3 WHERE id=?", {nach});
            c.commit();
            ++buchungen;
            // a pace like requests: a writer that never pauses starves every reader
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (int n = 0; n < 25; ++n) {
        std::string bytes;
        try {
            // Copied into a string because the object returned by db_bytes is gone at the end of
            // this statement.
            bytes = std::string(sicherung::db_bytes(db).bytes());
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            // Leaves the loop instead of the test, because the writer must still be stopped and
            // joined; destroying a joinable std::thread ends the program.
            break;
        }
        const fs::path kopie = t.pfad / ("kopie" + std::to_string(n) + ".db");
        schreiben(kopie, bytes);
        sql::Connection k = sql::Connection::open(kopie);
        EXPECT_EQ(k.query_one("PRAGMA integrity_check")->operator[](0).str(), "ok");
        EXPECT_EQ(summe(k), 5000);
    }
    ende = true;
    schreiber.join();
    // Without a commit by the writer the snapshots would have been taken from a database at rest
    // and would prove nothing.
    EXPECT_GT(buchungen.load(), 0);
}

TEST(DbBytes, FehlendeDateiBleibtFehlend) {
    testhilfe::TempOrdner t;
    // SQLite by default creates a missing file on opening. The error must come without that, and
    // without any side file left in the folder.
    EXPECT_THROW(sicherung::db_bytes(t.pfad / "buchungen.db"), sql::Error);
    EXPECT_FALSE(fs::exists(t.pfad / "buchungen.db"));
    EXPECT_TRUE(fs::is_empty(t.pfad));
}

// "#", "?" and "%" are part of the folder name, not of a URI.
TEST(DbBytes, SonderzeichenImPfad) {
    testhilfe::TempOrdner t;
    // Read as a URI, the path would end at "#" or "?" and "%41" would turn into "A". The names
    // checked at the end are ones such a misreading could leave behind.
    const fs::path ordner = t.pfad / "a#b?c%41";
    fs::create_directories(ordner);
    konten_anlegen(ordner / "buchungen.db", 3, 7);
    const std::string bytes(sicherung::db_bytes(ordner / "buchungen.db").bytes());
    schreiben(t.pfad / "kopie.db", bytes);
    sql::Connection k = sql::Connection::open(t.pfad / "kopie.db");
    EXPECT_EQ(summe(k), 21);
    for (const char* fremd : {"a", "a#b", "aAb"}) EXPECT_FALSE(fs::exists(t.pfad / fremd)) << fremd;
}

TEST(Aufraeumen, BehaeltDieNeuesten) {
    struct Fall {
        std::vector<std::string> namen;
        size_t behalten;
        std::vector<std::string> bleiben;
    };
    // The newest are found by name, not by file time. In the first case "_000000.db" sorts before
    // "_000000_2.db" because "." comes before "_", so with two to keep the plain name goes. Names
    // without the exact prefix, such as "Buchungen_0.db" or ".buchungen_x.db", are neither counted
    // nor removed.
    const std::vector<Fall> faelle = {
        {{"buchungen_2025-01-02_000000.db", "buchungen_2025-01-01_000000_2.db",
          "buchungen_2025-01-01_000000.db", "anderes.db", ".buchungen_x.db"},
         2,
         {".buchungen_x.db", "anderes.db", "buchungen_2025-01-01_000000_2.db",
          "buchungen_2025-01-02_000000.db"}},
        {{"buchungen_1.db", "buchungen_2.db"}, 2, {"buchungen_1.db", "buchungen_2.db"}},
        {{"buchungen_1.db", "Buchungen_0.db"}, 1, {"Buchungen_0.db", "buchungen_1.db"}},
    };
    for (const Fall& f : faelle) {
        testhilfe::TempOrdner t;
        for (const auto& n : f.namen) schreiben(t.pfad / n, "x");
        sicherung::aufraeumen(t.pfad, "buchungen_", f.behalten);
        std::vector<std::string> da;
        for (const auto& e : fs::directory_iterator(t.pfad)) da.push_back(e.path().filename());
        // A directory iterator gives no fixed order, so the names are sorted before the
        // comparison.
        std::sort(da.begin(), da.end());
        EXPECT_EQ(da, f.bleiben);
    }
    testhilfe::TempOrdner t;
    std::vector<std::string> namen;
    // The names run from 000000 to 000200, one more than the limit of 200, so only the first may
    // go.
    for (int i = 0; i < 201; ++i) {
        char n[64];
        std::snprintf(n, sizeof n, "buchungen_2025-01-01_%06d.db", i);
        schreiben(t.pfad / n, "x");
    }
    sicherung::aufraeumen(t.pfad, "buchungen_", 200);
    EXPECT_FALSE(fs::exists(t.pfad / "buchungen_2025-01-01_000000.db"));
    EXPECT_TRUE(fs::exists(t.pfad / "buchungen_2025-01-01_000001.db"));
    // A missing folder is passed over without an exception and is not created.
    sicherung::aufraeumen(t.pfad / "fehlt", "buchungen_", 1);
    EXPECT_FALSE(fs::exists(t.pfad / "fehlt"));
}

TEST(Protokoll, ZeileMitZeitUndNurInVorhandenenOrdner) {
    Uhr uhr(ortszeit(2025, 3, 7, 14, 25, 30));
    testhilfe::TempOrdner t;
    sicherung::protokoll(t.pfad / "fehlt", "x");
    EXPECT_FALSE(fs::exists(t.pfad / "fehlt"));
    sicherung::protokoll(t.pfad, "Programmstart: Daten/a.db");
    // The second line must be appended below the first, and 9:05:01 shows the padding to two
    // digits.
    uhr.stellen(ortszeit(2025, 12, 31, 9, 5, 1));
    sicherung::protokoll(t.pfad, "von Hand: Belege (1 Datei)");
    EXPECT_EQ(lesen(t.pfad / "Sicherungsprotokoll.txt"),
              "07.03.2025 14:25:30  Programmstart: Daten/a.db\n"
              "31.12.2025 09:05:01  von Hand: Belege (1 Datei)\n");
}

}  // namespace
