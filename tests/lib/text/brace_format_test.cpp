/*
 * Holds brace_format to the results of Python's str.format, with the values taken by name from a
 * JSON object. The tables cover filled patterns, patterns that must throw FormatError, the names
 * found in a pattern, and the text form of floating-point numbers that a bare field relies on.
 */
#include "lib/text/brace_format.hpp"

#include <gtest/gtest.h>

namespace {

using json = nlohmann::ordered_json;

TEST(BraceFormat, FillsLikePythonStrFormat) {
    const json v = {{"n", 3},       {"x", 3.0},    {"f", 2.675},  {"s", "Haus"},  {"b", true},
                    {"z", nullptr}, {"neg", -1.5}, {"big", 1e16}, {"tiny", 1e-5}, {"u", "Grüße"}};
    // 2.675 gives 2.67 because the nearest double lies just below it. A precision on text counts
    // characters, not bytes: "Grü" is three characters but four bytes in UTF-8.
    const std::vector<std::pair<std::string, std::string>> faelle = {
        {"{n} Nächte", "3 Nächte"},
        {"{x}", "3.0"},
        {"{f}", "2.675"},
        {"{b}/{z}", "True/None"},
        {"{{wörtlich}} {s}", "{wörtlich} Haus"},
        {"}}{{", "}{"},
        {"{f:.2f}", "2.67"},
        {"{n:.2f}", "3.00"},
        {"{neg:.1f}", "-1.5"},
        {"{n:>4}|{s:<6}|{s:^8}|", "   3|Haus  |  Haus  |"},
        {"{n:05d}", "00003"},
        {"{big}", "1e+16"},
        {"{tiny}", "1e-05"},
        {"{big:,.0f}", "10,000,000,000,000,000"},
        {"{x:.0%}", "300%"},
        {"{u:.3}", "Grü"},
        {"{s!s}", "Haus"},
        {"{n:+}", "+3"},
    };
    for (const auto& [muster, aus] : faelle)
        EXPECT_EQ(text::brace_format(muster, v), aus) << muster;
}

TEST(BraceFormat, FailsWherePythonFails) {
    const json v = {{"s", "Haus"}, {"n", 3}};
    // The last pattern shows that a field nested in a format spec is refused, not filled in.
    for (const char* muster :
         {"{fehlt}", "{}", "{0}", "{s", "s}", "{n:.2d}", "{s:d}", "{n:q}", "{s:{n}}"})
        EXPECT_THROW(text::brace_format(muster, v), text::FormatError) << muster;
}

TEST(BraceFormat, PlaceholderNames) {
    // Names come in order of appearance with repeats kept; doubled braces yield none, and the spec
    // or conversion is cut off.
    EXPECT_EQ(text::placeholder_names("{a} {{x}} {b:.2f} {a!r}"),
              (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(text::placeholder_names("{} {1}"), (std::vector<std::string>{"", "1"}));
    EXPECT_THROW(text::placeholder_names("offen {"), text::FormatError);
}

TEST(BraceFormat, FloatReprMatchesPython) {
    // Exponent form starts below 0.0001 and at 1e16, so 9999999999999998.0 is still written out in
    // full.
    const std::vector<std::pair<double, std::string>> faelle = {
        {0.1, "0.1"},
        {1.0, "1.0"},
        {-0.0, "-0.0"},
        {123456789012345.0, "123456789012345.0"},
        {1e15, "1000000000000000.0"},
        {0.0001, "0.0001"},
        {1.5e-7, "1.5e-07"},
        {2.0 / 3, "0.6666666666666666"},
        {1e22, "1e+22"},
        {12.5, "12.5"},
        {9999999999999998.0, "9999999999999998.0"},
    };
    for (const auto& [x, s] : faelle) EXPECT_EQ(text::py_float_repr(x), s) << s;
}

}  // namespace
