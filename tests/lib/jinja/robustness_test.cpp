// Templates that once crashed or hung the program: each must end in a template error. Every
// case renders in a child process, so that a crash fails that case instead of the whole run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "lib/jinja/jinja.hpp"
#include "tests/lib/jinja/referenz.hpp"

namespace {

const std::string kTable = jinja_tabelle::kRoot + "/tests/fixtures/jinja/fehler.json";

jinja::Json load_table() {
    return jinja_tabelle::laden(kTable);
}

// A source is a text or a list of texts and [text, count] repetitions.
std::string source_of(const jinja::Json& s) {
    if (s.is_string()) return s.get<std::string>();
    std::string out;
    for (const auto& part : s) {
        if (part.is_string()) {
            out += part.get<std::string>();
            continue;
        }
        for (int i = 0; i < part[1].get<int>(); ++i) out += part[0].get<std::string>();
    }
    return out;
}

// "syntax", "runtime", "other: <what>", "ok: <output>", or how the child died.
std::string outcome_in_child(const std::string& source, const jinja::Json& context) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string r;
        try {
            jinja::Environment env;
            r = "ok: " + env.from_string(source, "t.txt")->render(context);
        } catch (const jinja::TemplateSyntaxError&) {
            r = "syntax";
        } catch (const jinja::TemplateRuntimeError&) {
            r = "runtime";
        } catch (const std::exception& e) {
            r = std::string("other: ") + e.what();
        }
        for (size_t done = 0; done < r.size();) {
            const ssize_t n = write(fds[1], r.data() + done, r.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "exited with " + std::to_string(WEXITSTATUS(status));
    return got.substr(0, 200);
}

TEST(Robustness, EveryHostileTemplateEndsInATemplateError) {
    const auto table = load_table();
    ASSERT_GT(table.size(), 30u);
    for (const auto& c : table) {
        SCOPED_TRACE(c["name"].get<std::string>());
        EXPECT_EQ(outcome_in_child(source_of(c["source"]), c["context"]),
                  c["error"].get<std::string>());
    }
}

// The syntax we refuse is syntax Jinja2 refuses too, not a gap of ours. (The other cases
// would make Python compute numbers with billions of digits.)
TEST(Robustness, Jinja2RefusesTheSameSyntax) {
    jinja::Json rejected = jinja::Json::array();
    for (const auto& c : load_table())
        if (c["jinja2_rejects"].get<bool>()) rejected.push_back(c);
    ASSERT_GT(rejected.size(), 5u);
    const std::string file = ::testing::TempDir() + "/jinja-rejected.json";
    std::ofstream(file) << rejected.dump();
    const auto ref = jinja_tabelle::jinja2(file);
    std::remove(file.c_str());
    for (const auto& c : rejected) {
        const auto name = c["name"].get<std::string>();
        SCOPED_TRACE(name);
        ASSERT_TRUE(ref.contains(name));
        EXPECT_EQ(ref[name].get<std::string>().rfind("ERROR: Template", 0), 0u) << ref[name];
    }
}

}  // namespace
