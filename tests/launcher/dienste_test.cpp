// The background services of a run: every start returns before its stop, stops run in
// reverse order, and a failing service neither stops the others nor goes unlogged.
#include "launcher/dienste.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/launcher/testprogramm.hpp"

namespace {

struct Protokoll {
    std::mutex m;
    std::vector<std::string> zeilen;
    void add(std::string z) {
        const std::lock_guard lock(m);
        zeilen.push_back(std::move(z));
    }
    bool hat(const std::string& z) {
        const std::lock_guard lock(m);
        return std::find(zeilen.begin(), zeilen.end(), z) != zeilen.end();
    }
    size_t stelle(const std::string& z) {
        const std::lock_guard lock(m);
        return std::find(zeilen.begin(), zeilen.end(), z) - zeilen.begin();
    }
};

}  // namespace

TEST(Dienste, StoppErstNachDemStartInUmgekehrterFolge) {
    Protokoll p;
    kern::Ereignis freigabe;
    std::vector<kern::Dienst> dienste{
        // its start is still busy when the stops begin
        {"Start A", "Stopp A",
         [&] {
             freigabe.wait(20);
             p.add("start A");
         },
         [&] { p.add("stopp A"); }, [&] { p.add("abwarten A"); }},
        {"Start B", "Stopp B", [&] { p.add("start B"); }, [&] { p.add("stopp B"); }, {}},
        {"Start C",
         "Stopp C",
         [] { throw std::runtime_error("kaputt"); },
         [] { throw std::runtime_error("auch kaputt"); },
         {}},
    };
    ::testing::internal::CaptureStderr();
    {
        starter::Dienstlauf lauf(dienste);
        std::thread helfer([&] {
            // A's start may end only once B has been stopped
            testprogramm::warten_bis([&] { return p.hat("stopp B"); });
            freigabe.set();
        });
        lauf.stoppen();
        helfer.join();
        lauf.abwarten();
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.zeilen,
              (std::vector<std::string>{"start B", "stopp B", "start A", "stopp A", "abwarten A"}));
    EXPECT_NE(log.find("ERROR Start C"), std::string::npos) << log;
    EXPECT_NE(log.find("kaputt"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR Stopp C"), std::string::npos) << log;
    EXPECT_EQ(log.find("Start A"), std::string::npos) << log;
}
