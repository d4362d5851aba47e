// Deferred and final backups with delays of fractions of a second.
#include "backup/zeitgeber.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>

#include "tests/launcher/testprogramm.hpp"

namespace {

using testprogramm::warten_bis;

// Records the reasons each stand-in backup function was called with.
struct Aufrufe {
    std::mutex m;
    std::map<std::string, std::vector<std::string>> je;

    sicherung::Funktion funktion(const std::string& name) {
        return [this, name](std::string_view grund) {
            std::lock_guard lock(m);
            je[name].emplace_back(grund);
            return std::vector<std::string>{};
        };
    }
    std::vector<std::string> von(const std::string& name) {
        std::lock_guard lock(m);
        return je[name];
    }
};

using Liste = std::vector<std::string>;

TEST(Zeitgeber, LaeuftNachDerFristUndEndeLaeuftTrotzdem) {
    Aufrufe a;
    sicherung::spaeter_sichern(a.funktion("f"), 0.05);
    ASSERT_TRUE(warten_bis([&] { return !a.von("f").empty(); }));
    EXPECT_EQ(a.von("f"), Liste{"nach Änderung"});
    // the fired timer is cancelled without effect; the final backup runs once
    sicherung::ausstehende_sofort(a.funktion("ende"));
    EXPECT_EQ(a.von("ende"), Liste{"Programmende"});
    EXPECT_EQ(a.von("f"), Liste{"nach Änderung"});
}

// Each new change restarts the wait: of a burst only the last one's backup runs. The dropped
// timers would have fired before the last one, so once it has run they never will.
TEST(Zeitgeber, SerieErgibtEineSicherung) {
    Aufrufe a;
    for (int i = 0; i < 5; ++i) sicherung::spaeter_sichern(a.funktion("frueh"), 0.2);
    sicherung::spaeter_sichern(a.funktion("letzt"), 0.4);
    ASSERT_TRUE(warten_bis([&] { return !a.von("letzt").empty(); }));
    EXPECT_EQ(a.von("letzt"), Liste{"nach Änderung"});
    EXPECT_TRUE(a.von("frueh").empty());
    sicherung::ausstehende_sofort(a.funktion("ende"));
}

TEST(Zeitgeber, EndeVerwirftWartende) {
    Aufrufe a;
    sicherung::spaeter_sichern(a.funktion("wartet"), 0.2);
    sicherung::ausstehende_sofort(a.funktion("ende"));
    EXPECT_EQ(a.von("ende"), Liste{"Programmende"});
    // a later timer with a longer delay runs; the dropped one would have run before it
    sicherung::spaeter_sichern(a.funktion("danach"), 0.4);
    ASSERT_TRUE(warten_bis([&] { return !a.von("danach").empty(); }));
    EXPECT_TRUE(a.von("wartet").empty());
    sicherung::ausstehende_sofort(a.funktion("ende"));
    EXPECT_EQ(a.von("ende").size(), 2u);
}

// Standard error (where the log goes before it is set up) into a file that can be read
// while it is written.
struct Mitschnitt {
    testhilfe::TempOrdner t;
    int alt = ::dup(STDERR_FILENO);
    Mitschnitt() {
        const int fd = ::open((t.pfad / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~Mitschnitt() {
        ::dup2(alt, STDERR_FILENO);
        ::close(alt);
    }
    std::string text() const { return testhilfe::lesen(t.pfad / "stderr"); }
};

TEST(Zeitgeber, FehlerWerdenProtokolliertUndSpaetereLaufen) {
    Aufrufe a;
    Mitschnitt m;
    sicherung::spaeter_sichern(
        [](std::string_view) -> std::vector<std::string> {
            throw std::runtime_error("Laufwerk fehlt");
        },
        0.01);
    ASSERT_TRUE(warten_bis([&] { return m.text().find("Laufwerk fehlt") != std::string::npos; }));
    EXPECT_NE(m.text().find("ERROR Automatische Sicherung fehlgeschlagen\n"), std::string::npos)
        << m.text();
    sicherung::spaeter_sichern(a.funktion("danach"), 0.01);
    ASSERT_TRUE(warten_bis([&] { return !a.von("danach").empty(); }));

    // the final backup passes its failure on
    EXPECT_THROW(sicherung::ausstehende_sofort([](std::string_view) -> std::vector<std::string> {
                     throw std::runtime_error("x");
                 }),
                 std::runtime_error);
}

// A change while a deferred backup runs arms a new timer; the running one goes on. The end
// waits at the lock for a run in progress.
TEST(Zeitgeber, AenderungUndEndeWaehrendEinerSicherung) {
    Aufrufe a;
    std::promise<void> los;
    std::shared_future<void> freigabe = los.get_future().share();
    std::atomic<bool> laeuft{false}, frei{false};
    sicherung::spaeter_sichern(
        [&](std::string_view grund) {
            std::lock_guard lock(sicherung::sperre);
            laeuft = true;
            freigabe.wait();
            return a.funktion("lang")(grund);
        },
        0.01);
    ASSERT_TRUE(warten_bis([&] { return laeuft.load(); }));
    sicherung::spaeter_sichern(a.funktion("neu"), 0.01);
    ASSERT_TRUE(warten_bis([&] { return !a.von("neu").empty(); }));

    std::atomic<bool> gewartet{false};
    std::thread ende([&] {
        sicherung::laufende_abwarten();
        gewartet = frei.load();
    });
    frei = true;
    los.set_value();
    ende.join();
    EXPECT_TRUE(gewartet.load());
    EXPECT_EQ(a.von("lang"), Liste{"nach Änderung"});
    sicherung::ausstehende_sofort(a.funktion("ende"));
}

}  // namespace
