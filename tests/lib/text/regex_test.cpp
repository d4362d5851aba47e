/*
 * Pins down how patterns work on UTF-8 text, with the results of Python's re module as the
 * yardstick. A table first runs the same pattern through match, search and fullmatch; later tests
 * cover groups, then findall, split and sub, where empty matches are the delicate part. The last
 * tests cover escaping, errors and the shared cache, which hands out references to compiled
 * patterns that several threads use at once.
 */
#include "lib/text/regex.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using text::Regex;

TEST(Regex, MatchSearchFullmatch) {
    struct Fall {
        std::string muster, text;
        unsigned flags;
        std::optional<std::string> match, search, full;
    };
    // An empty {} expects no match at all. For \d+ on "ab12cd", match fails because the text
    // starts with a letter, search finds "12", and fullmatch fails because letters remain on both
    // sides.
    const std::vector<Fall> faelle = {
        {R"(\d+)", "ab12cd", 0, {}, "12", {}},
        {R"(\d+)", "12", 0, "12", "12", "12"},
        {R"(\d+)", "١٢٣ x", 0, "١٢٣", "١٢٣", {}},  // Unicode digits count as \d
        {R"(\w+)", "Straße über", 0, "Straße", "Straße", {}},
        {"straße", "STRASSE", text::IGNORECASE, {}, {}, {}},  // simple folding: ß is not "ss"
        {"ÜBER", "über", text::IGNORECASE, "über", "über", "über"},
        {"abc$", "abc\n", 0, "abc", "abc", {}},  // $ before one final newline
        {"abc$", "abc\n\n", 0, {}, {}, {}},
        {R"(abc\Z)", "abc\n", 0, {}, {}, {}},  // \Z only at the very end
        {R"(x{,2})", "xxx", 0, "xx", "xx", {}},
        {R"(\u00fc)", "über", 0, "ü", "ü", {}},
        {R"(^b)", "a\nb", text::MULTILINE, {}, "b", {}},
        {"a.b", "a\nb", text::DOTALL, "a\nb", "a\nb", "a\nb"},
        {R"(e\u0301)", "e\u0301", 0, "e\u0301", "e\u0301",
         "e\u0301"},  // decomposed letter stays two code points
        {R"(\s+)", "\u00a0\u2003x", 0, "\u00a0\u2003", "\u00a0\u2003", {}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.muster + " / " + f.text);
        const Regex re(f.muster, f.flags);
        // Copies the matched text but keeps nullopt for "no match", so a failed match can't be
        // confused with one of empty text.
        auto g = [](const std::optional<text::Match>& m) {
            return m ? std::optional<std::string>(m->group()) : std::nullopt;
        };
        EXPECT_EQ(g(re.match(f.text)), f.match);
        EXPECT_EQ(g(re.search(f.text)), f.search);
        EXPECT_EQ(g(re.fullmatch(f.text)), f.full);
    }
}

TEST(Regex, GroupsByNumberAndName) {
    const Regex re(R"((?P<tag>\d{1,2})\.(?P<monat>\d{1,2})\.(\d{4})?)");
    const auto m = re.search("am 5.7. und");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->group("tag"), "5");
    EXPECT_EQ(m->group(2), "7");
    // The year group is optional and took no part here. That differs from matching empty text,
    // hence matched() and opt_group().
    EXPECT_FALSE(m->matched(3));
    EXPECT_EQ(m->opt_group(3), std::nullopt);
    EXPECT_EQ(m->start(), 3u);
    EXPECT_EQ(re.groups(), 3u);
    EXPECT_THROW(m->group("jahr"), text::RegexError);
}

TEST(Regex, FindallSplitSubLikePython) {
    EXPECT_EQ(Regex(R"(\d+)").findall("a1b22c333"), (std::vector<std::string>{"1", "22", "333"}));
    EXPECT_EQ(Regex(R"((\d)\d*)").findall("a1b22c333"), (std::vector<std::string>{"1", "2", "3"}));
    // The matches are: empty before "a", then "xx", then empty before "b", then empty at the end
    // of the text.
    EXPECT_EQ(Regex("x*").findall("axxb"), (std::vector<std::string>{"", "xx", "", ""}));

    using S = std::vector<std::optional<std::string>>;
    EXPECT_EQ(Regex(R"(\s*,\s*)").split("a , b,c"), (S{"a", "b", "c"}));
    // Captured separators join the result, one entry per group. At the comma the second group took
    // no part and gives nullopt; at the semicolon it is the first.
    EXPECT_EQ(Regex(R"((,)|(;))").split("a,b;c"),
              (S{"a", ",", std::nullopt, "b", std::nullopt, ";", "c"}));
    EXPECT_EQ(Regex(",").split("a,b,c", 1), (S{"a", "b,c"}));
    EXPECT_EQ(Regex("x*").split("axbc"), (S{"", "a", "", "b", "c", ""}));

    // The double hyphen comes from two matches in a row: the "x" itself, then the empty one
    // between it and "d".
    EXPECT_EQ(Regex("x*").sub("abxd", "-"), "-a-b--d-");
    EXPECT_EQ(Regex(R"((\w+)@(\w+))").sub("jan@haus eva@see", R"(\2:\g<1>\n)"),
              "haus:jan\n see:eva\n");
    EXPECT_EQ(Regex(R"((?P<z>\d+))").sub("a1b2", R"([\g<z>])", 1), "a[1]b2");
    EXPECT_EQ(Regex(R"(\d+)").sub("3 Nächte, 12 Tage",
                                  [](const text::Match& m) {
                                      return std::to_string(std::stoi(std::string(m.group())) * 2);
                                  }),
              "6 Nächte, 24 Tage");
    EXPECT_EQ(Regex("ü").sub("über Üb", "ue"), "ueber Üb");
    EXPECT_EQ(Regex("ü", text::IGNORECASE).sub("über Üb", "ue"), "ueber ueb");
    EXPECT_THROW(Regex("(a)").sub("a", R"(\2)"), text::RegexError);
}

TEST(Regex, EscapeAndErrors) {
    const std::string wild = "1.234,56 € (netto) [a-z]+?";
    EXPECT_TRUE(Regex(text::regex_escape(wild)).fullmatch(wild));
    EXPECT_EQ(text::regex_escape("a.b*c"), R"(a\.b\*c)");
    EXPECT_EQ(text::regex_escape("Grüße_1"), "Grüße_1");
    EXPECT_THROW(Regex("(unclosed"), text::RegexError);
}

TEST(Regex, CacheSharedAcrossThreads) {
    const Regex& a = text::cached_regex(R"(\d+)");
    // Equal pattern and flags must give the very same object; the flags are part of the key, so
    // IGNORECASE gets an entry of its own.
    EXPECT_EQ(&a, &text::cached_regex(R"(\d+)"));
    EXPECT_NE(&a, &text::cached_regex(R"(\d+)", text::IGNORECASE));
    std::vector<std::thread> threads;
    std::vector<size_t> counts(8);
    for (size_t i = 0; i < counts.size(); ++i)
        threads.emplace_back([&, i] {
            // Each thread adds only to its own element, and the vector has its full size before
            // the first thread starts, so the counters need no lock.
            for (int k = 0; k < 200; ++k)
                counts[i] += text::cached_regex(R"(\d+)").findall("1 22 333 4444").size();
        });
    for (auto& t : threads) t.join();
    // Four numbers per search times 200 rounds make 800.
    for (size_t c : counts) EXPECT_EQ(c, 800u);
}

}  // namespace
