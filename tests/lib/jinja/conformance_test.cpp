// The conformance table rendered by our engine and by python3-jinja2 must both give the
// expected text.
#include <gtest/gtest.h>

#include "lib/jinja/jinja.hpp"
#include "tests/lib/jinja/referenz.hpp"

namespace {

const std::string kTable = jinja_tabelle::kRoot + "/tests/fixtures/jinja/faelle.json";

jinja::Json load_table() {
    return jinja_tabelle::laden(kTable);
}

TEST(Conformance, OurEngineRendersTheTable) {
    const auto table = load_table();
    // Keeps an empty or truncated table from passing without checking anything.
    ASSERT_GT(table.size(), 50u);
    for (const auto& c : table) {
        SCOPED_TRACE(c["name"].get<std::string>());
        // A new environment per case, so that templates of the same name in two cases cannot meet
        // in one cache.
        jinja::Environment env;
        std::map<std::string, std::string> srcs;
        for (const auto& [k, v] : c["templates"].items()) srcs[k] = v.get<std::string>();
        env.set_loader(std::make_shared<jinja::MapLoader>(srcs));
        std::string got;
        try {
            got = env.render(c["render"].get<std::string>(), c["context"]);
        } catch (const std::exception& e) {
            // A failure becomes text as well, so a case can expect an error through the same
            // comparison.
            got = std::string("ERROR: ") + e.what();
        }
        EXPECT_EQ(got, c["expected"].get<std::string>());
    }
}

TEST(Conformance, Jinja2ReferenceRendersTheTable) {
    const auto table = load_table();
    // Python runs once for the whole table and answers by case name, so the names must be unique.
    const auto ref = jinja_tabelle::jinja2(kTable);
    for (const auto& c : table) {
        const auto name = c["name"].get<std::string>();
        SCOPED_TRACE(name);
        // Checked first because the lookup below needs the key to exist.
        ASSERT_TRUE(ref.contains(name));
        EXPECT_EQ(ref[name].get<std::string>(), c["expected"].get<std::string>());
    }
}

}  // namespace
