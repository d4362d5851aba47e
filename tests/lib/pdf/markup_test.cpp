/*
 * Feeds small markup strings to parse_markup and checks the plain text and the style runs that
 * come back. Runs hold begin and end as byte offsets into that text, so the tests cut the styled
 * part out of the text instead of comparing offsets. One test walks a table of single looks, one
 * pins the runs of overlapping tags, and the last sends escaped text through the parser again.
 */
#include <gtest/gtest.h>

#include "lib/pdf/markup.hpp"

namespace {

struct Case {
    const char* markup;
    const char* text;
    // Empty means that no run may cover any text; the look fields below then go unchecked. A size
    // of 0 and an empty color stand for "not set".
    const char* styled;  // the characters that carry the expected look
    bool bold, underline;
    double size;
    const char* color;
};

TEST(Markup, ReadsTheSubsetAndKeepsEverythingElseAsText) {
    const Case cases[] = {
        {"Tom &amp; Jerry &lt;3&gt;", "Tom & Jerry <3>", "", false, false, 0, ""},
        {"Tom & Jerry <3", "Tom & Jerry <3", "", false, false, 0, ""},
        {"a &unknown; b &#8364; &#x2013; &nbsp;", "a &unknown; b € – \u00a0", "", false, false, 0,
         ""},
        {"<b>fett</b> normal", "fett normal", "fett", true, false, 0, ""},
        {"<strong>x</strong>", "x", "x", true, false, 0, ""},
        {"<i>schräg</i> bleibt", "schräg bleibt", "", false, false, 0, ""},
        {"<u>unter</u>", "unter", "unter", false, true, 0, ""},
        {"x <font size='8.5' color='#6B7A80'>grau</font>", "x grau", "grau", false, false, 8.5,
         "#6b7a80"},
        {"<font color=white>w</font>", "w", "w", false, false, 0, "#ffffff"},
        {"<font color='nonsense'>n</font>", "n", "", false, false, 0, ""},
        {"eins<br/>zwei<br />drei", "eins\nzwei\ndrei", "", false, false, 0, ""},
        {"  viel \n\t Raum  <br/>  hier ", "viel Raum\nhier", "", false, false, 0, ""},
        {"<script>x</script>", "<script>x</script>", "", false, false, 0, ""},
        {"</b>offen", "</b>offen", "", false, false, 0, ""},
        {"<b>nie geschlossen", "nie geschlossen", "nie geschlossen", true, false, 0, ""},
        {"a <b unclosed", "a <b unclosed", "", false, false, 0, ""},
        {"bad \xff byte", "bad \xEF\xBF\xBD byte", "", false, false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        auto st = pdf::parse_markup(c.markup);
        EXPECT_EQ(st.text, c.text);
        std::string styled;
        // Joining the pieces of all runs also catches a run too many: were the i tag to make one,
        // "schräg" would turn up here where "" is expected.
        for (const auto& r : st.runs) styled += st.text.substr(r.begin, r.end - r.begin);
        EXPECT_EQ(styled, c.styled);
        for (const auto& r : st.runs) {
            EXPECT_EQ(r.bold, c.bold);
            EXPECT_EQ(r.underline, c.underline);
            EXPECT_EQ(r.size.value_or(0), c.size);
            // The colour is compared as hex() writes it, in lower case and with names resolved:
            // #6B7A80 gives "#6b7a80", white gives "#ffffff".
            EXPECT_EQ(r.color ? r.color->hex() : "", c.color);
        }
    }
}

TEST(Markup, MisnestedTagsCloseCleanly) {
    // The b closes while u is still open, so u must carry on alone over "c"; "d" lies outside both
    // and gets no run, which leaves three.
    auto st = pdf::parse_markup("<b>a<u>b</b>c</u>d");
    EXPECT_EQ(st.text, "abcd");
    ASSERT_EQ(st.runs.size(), 3u);
    EXPECT_TRUE(st.runs[0].bold && !st.runs[0].underline);  // a
    EXPECT_TRUE(st.runs[1].bold && st.runs[1].underline);   // b
    EXPECT_TRUE(!st.runs[2].bold && st.runs[2].underline);  // c
    EXPECT_EQ(st.text.substr(st.runs[2].begin, st.runs[2].end - st.runs[2].begin), "c");
}

TEST(Markup, EscapeRoundTrips) {
    const std::string raw = "A&B <x> \"q\"";
    EXPECT_EQ(pdf::escape_markup(raw), "A&amp;B &lt;x&gt; \"q\"");
    EXPECT_EQ(pdf::parse_markup(pdf::escape_markup(raw)).text, raw);
}

}  // namespace
