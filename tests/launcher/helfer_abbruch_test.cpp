// A test that aborts runs no destructor: a helper server it started must end by itself then,
// or it keeps the test runner's output open and the run never finishes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/hilfe/mailserver.hpp"
#include "tests/launcher/testprogramm.hpp"

namespace {

bool laeuft(pid_t pid) {
    if (::kill(pid, 0) != 0) return false;
    const std::string stat = testprogramm::lesen("/proc/" + std::to_string(pid) + "/stat");
    const auto klammer = stat.rfind(')');
    return klammer != std::string::npos && stat.size() > klammer + 2 && stat[klammer + 2] != 'Z';
}

TEST(HelferAbbruch, SmtpServerEndetMitDemAbgebrochenenTest) {
    testhilfe::TempOrdner t;
    const auto pid_datei = t.pfad / "smtp.pid";
    const testhilfe::TestCa ca;
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        testhilfe::SmtpServer smtp(ca, "plain");
        std::ofstream(pid_datei) << smtp.prozess->pid() << "\n";
        std::abort();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(test, &status, 0), test);
    EXPECT_TRUE(WIFSIGNALED(status));
    const pid_t server = std::stoi(testprogramm::lesen(pid_datei));
    EXPECT_TRUE(testprogramm::warten_bis([&] { return !laeuft(server); }));
}

}  // namespace
