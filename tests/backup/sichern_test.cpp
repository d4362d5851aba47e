// One backup run against a real database file, program folder and backup folder.
#include "backup/sichern.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>

#include "backup/bausteine.hpp"
#include "tests/backup/hilfe.hpp"
#include "tests/hilfe/datei.hpp"
#include "tests/hilfe/testdaten.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sicherungstest;
using testhilfe::lesen;

// Built from local time, so the file names read 2025-03-07_142530 in whatever time zone the tests
// run.
const platform::TimePoint T0 = ortszeit(2025, 3, 7, 14, 25, 30);

// Entries of a ZIP archive in order, with their contents.
std::vector<std::pair<std::string, std::string>> eintraege(const fs::path& zipdatei) {
    int fehler = 0;
    zip_t* z = zip_open(zipdatei.c_str(), ZIP_RDONLY, &fehler);
    EXPECT_NE(z, nullptr);
    std::vector<std::pair<std::string, std::string>> out;
    // The expectation above only records the failure, so the function has to leave before it uses
    // the null handle.
    if (!z) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, i, 0, &st);
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
        // st.size is the uncompressed size, so the buffer holds the whole entry after one read.
        std::string inhalt(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, i, 0);
        zip_fread(f, inhalt.data(), st.size);
        zip_fclose(f);
        out.emplace_back(st.name, std::move(inhalt));
    }
    zip_close(z);
    return out;
}

// With the error code a missing folder gives an empty list instead of an exception. Names that
// begin with a dot are listed too, which the tests for leftover temporary files depend on.
std::vector<std::string> namen(const fs::path& ordner) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(ordner, ec)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// Counts line ends, so a last line without one would not be counted.
int zeilen(const fs::path& datei) {
    const std::string s = lesen(datei);
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

// Every test gets a fresh fixture with its own folder tree. The members are initialised in the
// order they are declared, so t must stay above the paths built from it. The clock stands at T0
// until a test moves it, and runs at the same moment therefore compete for the same file names.
struct Sichern : ::testing::Test {
    testhilfe::TempOrdner t;
    fs::path base = t.pfad / "programm";
    fs::path db = base / "daten" / "buchungen.db";
    fs::path ziel = t.pfad / "ziel";
    Uhr uhr{T0};
    sicherung::Merken merken;

    void SetUp() override {
        schreiben(base / "a.html", "<p>a</p>");
        schreiben(base / "templates" / "kasse.html", "kasse");
        fs::create_directories(db.parent_path());
        konten_anlegen(db);
        schreiben(base / "daten" / "belege" / "2025" / "r1.pdf", "beleg-1");
        fs::create_directories(ziel);
    }
    // Runs a backup with the fixture's current paths and returns the list of what was written,
    // empty if nothing was. The memory is passed on from run to run as within one process; a test
    // clears it to act out a restart.
    std::vector<std::string> lauf(std::string_view grund = "Programmstart") {
        return sicherung::sichern(ziel, db, base, grund, &merken);
    }
    std::string protokoll() const { return lesen(ziel / "Sicherungsprotokoll.txt"); }
};

TEST_F(Sichern, AbfolgeVonLaeufen) {
    // first run into an empty folder
    const std::vector<std::string> erst = lauf();
    const std::string snap = "buchungen_2025-03-07_142530.db";
    const std::string zip = "Programm_2025-03-07_142530.zip";
    ASSERT_EQ(erst,
              (std::vector<std::string>{"Daten/" + snap, "Programm/" + zip, "Belege (1 Datei)"}));
    EXPECT_EQ(protokoll(), "07.03.2025 14:25:30  Programmstart: Daten/" + snap + ", Programm/" +
                               zip + ", Belege (1 Datei)\n");
    EXPECT_EQ(lesen(ziel / "Programm" / "letzter_stand.txt"), sicherung::programm_stand(base));
    EXPECT_EQ(lesen(ziel / "Belege" / "2025" / "r1.pdf"), "beleg-1");
    // Snapshots and archives are readable and writable by the owner alone.
    EXPECT_EQ(fs::status(ziel / "Daten" / snap).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(ziel / "Programm" / zip).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    // the snapshot and the archive's last entry restore the data
    const std::string bytes = lesen(ziel / "Daten" / snap);
    const auto e = eintraege(ziel / "Programm" / zip);
    std::vector<std::string> n;
    for (const auto& [name, inhalt] : e) n.push_back(name);
    // Program files come first under "tavelund/", and the database follows last, directly in that
    // folder and not under "daten". Its place at the end is what e.back() relies on.
    EXPECT_EQ(n,
              (std::vector<std::string>{"tavelund/a.html", "tavelund/daten/belege/2025/r1.pdf",
                                        "tavelund/templates/kasse.html", "tavelund/buchungen.db"}));
    EXPECT_EQ(e.back().second, bytes);
    schreiben(t.pfad / "zurueck.db", e.back().second);
    EXPECT_EQ(sql::Connection::open(t.pfad / "zurueck.db")
                  .query_one("SELECT COUNT(*) FROM konten")
                  ->
                  operator[](0)
                  .as_int(),
              10);

    // quiet second run in the same process
    EXPECT_TRUE(lauf().empty());
    // a restart compares with the disk
    merken.clear();
    EXPECT_TRUE(lauf().empty());
    // The quiet runs add no line to the protocol, so the one from the first run is still alone.
    EXPECT_EQ(zeilen(ziel / "Sicherungsprotokoll.txt"), 1);

    // database changes within the same second: _2, then _3; the program stays as it was
    einfuegen(db, 1);
    EXPECT_EQ(lauf("nach Änderung"),
              std::vector<std::string>{"Daten/buchungen_2025-03-07_142530_2.db"});
    einfuegen(db, 2);
    EXPECT_EQ(lauf("nach Änderung"),
              std::vector<std::string>{"Daten/buchungen_2025-03-07_142530_3.db"});

    // a remembered fingerprint that differs is trusted without reading the newest file
    merken.set("db", "0000");
    uhr.stellen(T0 + std::chrono::seconds(1));
    EXPECT_EQ(lauf(""), std::vector<std::string>{"Daten/buchungen_2025-03-07_142531.db"});
    // An empty reason appears in the protocol as "Sicherung".
    EXPECT_NE(protokoll().find("07.03.2025 14:25:31  Sicherung: Daten/"), std::string::npos);

    // program change only: an archive with the unchanged snapshot inside
    uhr.stellen(T0 + std::chrono::seconds(60));
    schreiben(base / "templates" / "kasse.html", "kasse 2");
    EXPECT_EQ(lauf("von Hand"),
              std::vector<std::string>{"Programm/Programm_2025-03-07_142630.zip"});
    EXPECT_EQ(eintraege(ziel / "Programm" / "Programm_2025-03-07_142630.zip").back().second,
              lesen(ziel / "Daten" / "buchungen_2025-03-07_142531.db"));

    // the marker file with a line end counts as equal
    schreiben(ziel / "Programm" / "letzter_stand.txt", sicherung::programm_stand(base) + "\r\n");
    merken.clear();
    EXPECT_TRUE(lauf().empty());
    // The two archives, 142530 and 142630, and the marker file.
    EXPECT_EQ(namen(ziel / "Programm").size(), 3u);
}

TEST_F(Sichern, BelegeNachGroesse) {
    lauf();
    // same size, other content: left alone; a deleted source keeps its copy
    schreiben(base / "daten" / "belege" / "2025" / "r1.pdf", "BELEG-1");
    schreiben(base / "daten" / "belege" / "r2.pdf", "zwei");
    schreiben(base / "daten" / "belege" / "r3.pdf", "drei");
    fs::remove(base / "daten" / "belege" / "2025" / "r1.pdf");
    // r3's destination cannot be written: only that file is passed over
    fs::create_directories(ziel / "Belege" / "r3.pdf" / "x");
    // (the data folder lies in the program folder, so a new archive comes too)
    EXPECT_EQ(lauf().back(), "Belege (1 Datei)");
    EXPECT_EQ(lesen(ziel / "Belege" / "2025" / "r1.pdf"), "beleg-1");
    EXPECT_EQ(lesen(ziel / "Belege" / "r2.pdf"), "zwei");
    fs::remove_all(ziel / "Belege" / "r3.pdf");
    schreiben(base / "daten" / "belege" / "r4.pdf", "vier");
    // With the obstacle gone r3 is made up for and r4 is new, which gives two. The receipts entry
    // is the last of the list, so back() finds it whatever else was written.
    EXPECT_EQ(lauf().back(), "Belege (2 Dateien)");
}

TEST_F(Sichern, AufbewahrungZweihundertUndFuenfzig) {
    // The old names carry the year 2020 and sort before the new one. 200 old snapshots and one new
    // make 201, so exactly 000000 has to go; the archives do the same with 50 and 51.
    for (int i = 0; i < 200; ++i) {
        char n[64];
        std::snprintf(n, sizeof n, "buchungen_2020-01-01_%06d.db", i);
        schreiben(ziel / "Daten" / n, "alt");
    }
    for (int i = 0; i < 50; ++i) {
        char n[64];
        std::snprintf(n, sizeof n, "Programm_2020-01-01_%06d.zip", i);
        schreiben(ziel / "Programm" / n, "alt");
    }
    // A remembered value that differs makes the run write a snapshot without reading the newest
    // file, which here holds just "alt".
    merken.set("db", "x");
    EXPECT_EQ(lauf().size(), 3u);
    EXPECT_EQ(namen(ziel / "Daten").size(), 200u);
    EXPECT_FALSE(fs::exists(ziel / "Daten" / "buchungen_2020-01-01_000000.db"));
    EXPECT_TRUE(fs::exists(ziel / "Daten" / "buchungen_2025-03-07_142530.db"));
    EXPECT_EQ(namen(ziel / "Programm").size(), 51u);  // 50 archives and the marker
    EXPECT_FALSE(fs::exists(ziel / "Programm" / "Programm_2020-01-01_000000.zip"));
}

TEST_F(Sichern, UnbrauchbarerOrdnerSchreibtNirgends) {
    const fs::path arbeit = t.pfad / "arbeit";
    fs::create_directories(arbeit);
    const fs::path vorher = fs::current_path();
    // An empty or relative target would be resolved against the working directory, so an empty
    // folder takes that place and shows any stray output.
    fs::current_path(arbeit);
    schreiben(t.pfad / "datei", "x");
    for (const fs::path& z : {fs::path(), t.pfad / "fehlt", t.pfad / "datei", fs::path("rel")})
        EXPECT_TRUE(sicherung::sichern(z, db, base, "Programmstart", &merken).empty()) << z;
    // The working directory belongs to the whole process, so it is put back before the checks and
    // the later tests.
    fs::current_path(vorher);
    EXPECT_TRUE(fs::is_empty(arbeit));
    EXPECT_TRUE(fs::is_empty(ziel));
    EXPECT_FALSE(fs::exists(t.pfad / "fehlt"));
    // A run without a usable folder must not remember the database, or the next run would take it
    // as already saved.
    EXPECT_TRUE(merken.get("db").empty());
}

// The run's own output and the data folder's in-use marker stay out of the program state,
// even when the backup folder lies inside the program folder.
TEST_F(Sichern, SicherungsordnerImProgrammordner) {
    ziel = base / "Sicherung";
    fs::create_directories(ziel);
    EXPECT_EQ(lauf().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The marker's content changes in each round and the memory is cleared, so every run
        // compares with the disk and still has to find nothing new.
        schreiben(base / "daten" / "merinta_in_benutzung.json",
                  "{\"pc\": \"x\", \"zeit\": " + std::to_string(i) + "}");
        merken.clear();
        EXPECT_TRUE(lauf().empty()) << i;
    }
    schreiben(ziel / "notiz.txt", "vom Benutzer");
    // A user's own file in the backup folder does count as part of the program. The clock has not
    // moved, and the archive has the same name as the first run's, without the "_2" a snapshot
    // would get.
    EXPECT_EQ(lauf(), std::vector<std::string>{"Programm/Programm_2025-03-07_142530.zip"});
}

// A write that fails half-way leaves no file under a backup name.
TEST_F(Sichern, AbgebrochenesSchreibenHinterlaesstNichts) {
    sql::Connection c = sql::Connection::open(db);
    c.execute("CREATE TABLE gross(x BLOB)");
    // The blob alone makes the database image about three times as large as the limit of 100000
    // bytes set below, so the write stops part of the way through.
    c.execute("INSERT INTO gross VALUES(zeroblob(300000))");
    c.commit();
    struct rlimit alt {};
    ::getrlimit(RLIMIT_FSIZE, &alt);
    ::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered, so the process can raise it again afterwards. With SIGXFSZ
    // ignored, a write past the limit fails with an error instead of killing the test program.
    struct rlimit klein = alt;
    klein.rlim_cur = 100000;
    ::setrlimit(RLIMIT_FSIZE, &klein);
    EXPECT_ANY_THROW(lauf());
    ::setrlimit(RLIMIT_FSIZE, &alt);
    // Hidden names are listed as well, so the temporary file must be gone too.
    EXPECT_TRUE(namen(ziel / "Daten").empty());
    EXPECT_FALSE(fs::exists(ziel / "Sicherungsprotokoll.txt"));
    // the next run writes it whole
    EXPECT_EQ(lauf().size(), 3u);
    EXPECT_EQ(lesen(ziel / "Daten" / "buchungen_2025-03-07_142530.db"),
              sicherung::db_bytes(db).bytes());
}

// A run killed while writing leaves its temporary file; the next run removes the leftovers
// of its own backups and nothing else.
TEST_F(Sichern, ResteEinesAbgebrochenenLaufsWeg) {
    sql::Connection c = sql::Connection::open(db);
    c.execute("CREATE TABLE gross(x BLOB)");
    c.execute("INSERT INTO gross VALUES(zeroblob(300000))");
    c.commit();
    // The child has its own copy of the memory, so nothing its run remembers reaches the parent
    // and the later run starts fresh.
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        // The hard limit may fall too, since the child never has to raise it. The default action
        // of the signal then kills it in the middle of the write, with no chance to tidy up.
        struct rlimit grenze {
            100000, 100000
        };
        ::setrlimit(RLIMIT_FSIZE, &grenze);
        // A limit of zero keeps the killed child from leaving a core file.
        struct rlimit kein_kern {};
        ::setrlimit(RLIMIT_CORE, &kein_kern);
        ::signal(SIGXFSZ, SIG_DFL);
        lauf();
        ::_exit(0);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(kind, &st, 0), kind);
    ASSERT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGXFSZ) << st;
    const auto daten = namen(ziel / "Daten");
    ASSERT_EQ(daten.size(), 1u);
    // A temporary name is a dot, the final name, another dot and a suffix.
    EXPECT_EQ(daten[0].rfind(".buchungen_2025-03-07_142530.db.", 0), 0u) << daten[0];

    // Only names that fit in full are removed: a leading dot, a name the run itself would write in
    // that folder, and a six-character suffix. "kurz" is too short, ".fremd.pdf" has no source
    // receipt, and r1.pdf belongs in "2025", so its leftover directly under "Belege" stays.
    const struct {
        const char* pfad;
        bool bleibt;
    } faelle[] = {
        {"Programm/.Programm_2025-03-01_101010.zip.aB3xY9", false},
        {"Programm/.letzter_stand.txt.Qq1234", false},
        {"Belege/2025/.r1.pdf.zZ09aA", false},
        {"Daten/.notiz.txt.aB3xY9", true},
        {"Daten/.buchungen_x.db.kurz", true},
        {"Programm/.Programm_2025-03-01_101010.zip", true},
        {"Belege/2025/.fremd.pdf.zZ09aA", true},
        {"Belege/.r1.pdf.zZ09aA", true},
    };
    for (const auto& f : faelle) schreiben(ziel / f.pfad, "x");
    EXPECT_EQ(lauf().size(), 3u);
    // The killed child's temporary file is gone as well, while the two foreign hidden files
    // remain.
    EXPECT_EQ(namen(ziel / "Daten"),
              (std::vector<std::string>{".buchungen_x.db.kurz", ".notiz.txt.aB3xY9",
                                        "buchungen_2025-03-07_142530.db"}));
    for (const auto& f : faelle) EXPECT_EQ(fs::exists(ziel / f.pfad), f.bleibt) << f.pfad;
}

}  // namespace
