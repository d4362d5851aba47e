/*
 * Checks how a running instance notices that its program files are newer than itself, answers
 * requests with a waiting page and starts its successor. The tests call starter::update_erkennen
 * and starter::programm_veraltet directly in the test process, without a server. Both work on
 * process-wide state in kern and starter, which Veraltet sets up for each case. The started
 * program is a script, so its note file shows whether and how often a start took place.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

#include "core/kern.hpp"
#include "core/lebenszyklus.hpp"
#include "launcher/starter.hpp"
#include "launcher/update_intern.hpp"
#include "lib/platform/process.hpp"
#include "tests/launcher/testprogramm.hpp"

namespace {

namespace fs = std::filesystem;
using testprogramm::lesen;

// An instance that started an hour ago in a program folder with a fresh template; the
// program file is a script that notes each start.
struct Veraltet : testhilfe::TempOrdner {
    fs::path notiz = pfad / "starts.txt";
    Veraltet() {
        testprogramm::schreiben(pfad / "templates/a.html", "neu");
        starter::BASE = pfad;
        starter::PROGRAMMDATEI = pfad / "tavelund";
        testprogramm::schreiben(
            starter::PROGRAMMDATEI,
            "#!/bin/sh\necho \"$TAVELUND_KEIN_FENSTER $PWD\" >> \"" + notiz.string() + "\"\n");
        fs::permissions(starter::PROGRAMMDATEI, fs::perms::owner_all);
        // The files just written are an hour newer than this start time, so the first check finds
        // the program outdated.
        kern::STARTZEIT = kern::wanduhr() - 3600;
        // Zero makes the last check look long past; otherwise the pause between two walks could
        // carry over from an earlier test.
        kern::UPDATE.geprueft = 0.0;
        kern::UPDATE.veraltet = false;
        kern::UPDATE.gestartet = false;
    }
    ~Veraltet() {
        ::unsetenv("TAVELUND_AUTO_NEUSTART");
        kern::UPDATE.veraltet = false;
        kern::UPDATE.gestartet = false;
        kern::UPDATE.geprueft = 0.0;
    }
};

// Every start of the program file has run to its end: a start happens inside the request that
// caused it, so once the requests are answered and no copy runs, no start is still to come.
bool alle_starts_vorbei() {
    // The script runs as /bin/sh with its path as argument, so the path shows up in the command
    // line of each running copy.
    return platform::pids_with_cmdline_containing(starter::PROGRAMMDATEI.string()).empty();
}

web::Request anfrage(const char* methode, const char* pfad) {
    web::Request r;
    r.method = methode;
    r.path = pfad;
    return r;
}

// Eight requests at once all get the waiting page, but only one of them may start the new process.
TEST(Update, GleichzeitigeAnfragenStartenGenauEinenNeuenProzess) {
    Veraltet v;
    ::unsetenv("TAVELUND_AUTO_NEUSTART");  // default "1"
    std::vector<std::thread> faeden;
    std::atomic<int> wartend{0};
    for (int i = 0; i < 8; ++i) {
        faeden.emplace_back([&] {
            web::Request r = anfrage("GET", "/buchungen");
            if (const auto a = starter::update_erkennen(r); a && a->status == 503) ++wartend;
        });
    }
    for (auto& f : faeden) f.join();
    EXPECT_EQ(wartend, 8);
    ASSERT_TRUE(
        testprogramm::warten_bis([&] { return fs::exists(v.notiz) && alle_starts_vorbei(); }));
    // The script appends a line per start, so a second start would show as a second line. The
    // leading 1 is TAVELUND_KEIN_FENSTER: the successor opens no window, and it runs in the
    // program folder.
    EXPECT_EQ(lesen(v.notiz), "1 " + v.pfad.string() + "\n");
    EXPECT_TRUE(kern::UPDATE.gestartet);
}

TEST(Update, OhneNeustartOderProgrammdateiNurDieWarteseite) {
    struct Fall {
        const char* name;
        const char* auto_neustart;
        bool programmdatei;
    };
    // A restart needs the value "1", which is also the default, and an existing program file. With
    // nullptr the variable stays unset, so in the last row only the missing file prevents the
    // start.
    const Fall faelle[] = {
        {"abgeschaltet", "0", true},
        {"anderer wert", "ja", true},
        {"programmdatei fehlt", nullptr, false},
    };
    for (const Fall& f : faelle) {
        Veraltet v;
        if (f.auto_neustart) ::setenv("TAVELUND_AUTO_NEUSTART", f.auto_neustart, 1);
        if (!f.programmdatei) fs::remove(starter::PROGRAMMDATEI);
        // The second round meets an instance already known to be outdated, which must not lead to
        // a start either.
        for (int i = 0; i < 2; ++i) {
            web::Request r = anfrage("POST", "/buchung/neu");
            const auto a = starter::update_erkennen(r);
            ASSERT_TRUE(a) << f.name;
            EXPECT_EQ(a->status, 503) << f.name;
        }
        ASSERT_TRUE(testprogramm::warten_bis(alle_starts_vorbei)) << f.name;
        EXPECT_FALSE(fs::exists(v.notiz)) << f.name;
        EXPECT_FALSE(kern::UPDATE.gestartet) << f.name;
    }
}

TEST(Update, EineSekundeSpielraumUndFreiePfade) {
    Veraltet v;
    ::setenv("TAVELUND_AUTO_NEUSTART", "0", 1);
    starter::PROGRAMMDATEI.clear();  // only the template dates the program here
    const fs::path vorlage = v.pfad / "templates/a.html";
    const double t = kern::wanduhr() - 100;
    kern::STARTZEIT = t;
    const auto setzen = [&](double mtime) {
        const auto sek = static_cast<time_t>(mtime);
        const timespec ts{sek, static_cast<long>((mtime - static_cast<double>(sek)) * 1e9)};
        const timespec beide[2] = {ts, ts};
        ::utimensat(AT_FDCWD, vorlage.c_str(), beide, 0);
    };
    // A file counts as newer only when it is more than a second past the start: t + 0.75 is within
    // the margin, t + 1.25 beyond it.
    setzen(t + 1 - 0.25);
    EXPECT_FALSE(starter::programm_veraltet());
    setzen(t + 1.25);
    EXPECT_FALSE(starter::programm_veraltet()) << "no second walk within 3 seconds";
    // Lifts the 3-second pause, so the next check walks the folder again and sees t + 1.25.
    kern::UPDATE.geprueft = 0.0;
    for (const char* frei : {"/__lebt", "/static/haupt.css"}) {
        web::Request r = anfrage("GET", frei);
        EXPECT_FALSE(starter::update_erkennen(r)) << frei;
    }
    EXPECT_EQ(kern::UPDATE.geprueft.load(), 0.0) << "free paths never walk";
    EXPECT_TRUE(starter::programm_veraltet());
    // The template is now older than the start, yet the verdict stays, because it is kept once it
    // has been reached.
    setzen(t - 50);
    EXPECT_TRUE(starter::programm_veraltet()) << "outdated stays outdated";
}

}  // namespace
