/*
 * Checks the time that starter::stand_der_dateien reports for a program folder: the newest
 * modification time among the .html files that count and the program file handed to it. Each test
 * fills a throw-away folder with files of fixed times and compares the returned seconds.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "launcher/starter.hpp"
#include "tests/launcher/testprogramm.hpp"

namespace {

namespace fs = std::filesystem;

// Splits mtime for timespec, so 2000.5 becomes 2000 s and 500000000 ns. The time is set after
// writing, since writing would replace it with the current one.
void datei(const fs::path& p, double mtime) {
    testprogramm::schreiben(p, "x");
    const auto sek = static_cast<time_t>(mtime);
    const timespec t{sek, static_cast<long>((mtime - static_cast<double>(sek)) * 1e9)};
    const timespec beide[2] = {t, t};
    ::utimensat(AT_FDCWD, p.c_str(), beide, 0);
}

TEST(Programmdateien, NeuesteVorlageZaehltAusserInAusgelassenenOrdnern) {
    struct Fall {
        const char* datei;
        bool zaehlt;
    };
    const Fall faelle[] = {
        {"templates/seite.html", true},  {"daten/notiz.html", true},
        {"a/b/c/tief.html", true},       {"static/x.html", false},
        {"static_alt/x.html", false},    {"_sicherung_2024/x.html", false},
        {".git/x.html", false},          {"e2e/node_modules/x.html", false},
        {"build/x.html", false},  // a build tree (CMakeCache.txt)
        {"templates/GROSS.HTML", false}, {"templates/skript.js", false},
    };
    for (const Fall& f : faelle) {
        testhilfe::TempOrdner t;
        // The fallback for each row: a skipped file leaves the result at 1000, a counted one
        // raises it to 5000.
        datei(t.pfad / "templates/alt.html", 1000);
        testprogramm::schreiben(t.pfad / "build/CMakeCache.txt", "");
        datei(t.pfad / f.datei, 5000);
        const double erwartet = f.zaehlt ? 5000 : 1000;
        EXPECT_DOUBLE_EQ(starter::stand_der_dateien(t.pfad, {}), erwartet) << f.datei;
    }
}

TEST(Programmdateien, ProgrammdateiZaehltAuchImBauordner) {
    testhilfe::TempOrdner t;
    datei(t.pfad / "templates/a.html", 1000);
    testprogramm::schreiben(t.pfad / "build/CMakeCache.txt", "");
    // The build folder is skipped in the walk, but a program file named explicitly still counts,
    // so 3000 beats the template's 1000.
    datei(t.pfad / "build/tavelund", 3000);
    EXPECT_DOUBLE_EQ(starter::stand_der_dateien(t.pfad, t.pfad / "build/tavelund"), 3000);
    // no program file at all
    testhilfe::TempOrdner leer;
    EXPECT_DOUBLE_EQ(starter::stand_der_dateien(leer.pfad, {}), 0.0);
}

TEST(Programmdateien, SchwelleBeendetDenGangBeimErstenNeuerenTreffer) {
    testhilfe::TempOrdner t;
    datei(t.pfad / "templates/a.html", 1000);
    datei(t.pfad / "templates/b.html", 2000.5);
    // The walk may stop at the first file above the threshold, so only the comparison is fixed,
    // not the exact maximum. A time equal to the threshold, 2000.5 against 2000.5, is not newer.
    EXPECT_GT(starter::stand_der_dateien(t.pfad, {}, 2000.0), 2000.0);
    EXPECT_LE(starter::stand_der_dateien(t.pfad, {}, 2000.5), 2000.5);
}

}  // namespace
