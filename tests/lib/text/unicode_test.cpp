/*
 * Checks the Unicode helpers on UTF-8 text: case mapping, normal forms, character properties,
 * stripping, and conversion to and from code points. The expected values lean on characters whose
 * length changes on the way or that look like members of a class but are not. Damaged UTF-8 is
 * covered twice, because to_u32 and valid_utf8 place replacement characters differently.
 */
#include "lib/text/unicode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Unicode, CaseMappingAndFolding) {
    struct Fall {
        std::string ein, lower, upper, fold;
    };
    // Mapping can change the number of code points: ß becomes SS in upper case and ss when folded,
    // and İ becomes i plus U+0307 in lower case. The ligature ﬁ is already lower case and stays
    // there, but folds to two letters.
    const std::vector<Fall> faelle = {
        {"Straße", "straße", "STRASSE", "strasse"},
        {"ÄÖÜ äöü", "äöü äöü", "ÄÖÜ ÄÖÜ", "äöü äöü"},
        {"ABC-xyz 12", "abc-xyz 12", "ABC-XYZ 12", "abc-xyz 12"},
        {"İ", "i\u0307", "İ", "i\u0307"},
        {"ﬁ", "ﬁ", "FI", "fi"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.ein);
        EXPECT_EQ(text::to_lower(f.ein), f.lower);
        EXPECT_EQ(text::to_upper(f.ein), f.upper);
        EXPECT_EQ(text::case_fold(f.ein), f.fold);
    }
    EXPECT_TRUE(text::equal_ignore_case("STRASSE", "straße"));
    EXPECT_FALSE(text::equal_ignore_case("Strasse", "Straße "));
}

TEST(Unicode, Normalisation) {
    const std::string zerlegt = "u\u0308ber";  // u + combining diaeresis
    EXPECT_EQ(text::nfc(zerlegt), "über");
    EXPECT_EQ(text::nfd("über"), zerlegt);
    // The compatibility forms also replace ligatures, superscripts, circled and full-width digits,
    // which loses information that nfc and nfd keep.
    EXPECT_EQ(text::nfkc("ﬁ ²"), "fi 2");
    EXPECT_EQ(text::nfkd("Ä①"), "A\u03081");
    EXPECT_EQ(text::nfkc("１２３"), "123");
    EXPECT_EQ(text::combining_class(0x0308), 230);
    EXPECT_EQ(text::combining_class('u'), 0);
}

TEST(Unicode, PropertiesAndDigits) {
    for (char32_t c : {U' ', U'\t', U'\u00a0', U'\u2003', U'\u3000', U'\u2028'})
        EXPECT_TRUE(text::is_white_space(c)) << int(c);
    // U+200B has no width, yet it does not carry the White_Space property.
    for (char32_t c : {U'x', U'\u200b', U'_'}) EXPECT_FALSE(text::is_white_space(c)) << int(c);
    // U+001C tells the two functions apart: is_space accepts it, is_white_space does not, so one
    // can't stand in for the other.
    EXPECT_TRUE(text::is_space(0x1C));
    EXPECT_FALSE(text::is_white_space(0x1C));
    // Only decimal digits have a value. Superscript two and the Roman numeral eight give -1 like a
    // letter.
    const std::vector<std::pair<char32_t, int>> ziffern = {
        {U'7', 7},       {U'\u0663', 3}, {U'\u0967', 1}, {U'\uff19', 9},
        {U'\u00b2', -1}, {U'a', -1},     {U'\u2167', -1}};
    for (const auto& [c, v] : ziffern) EXPECT_EQ(text::digit_value(c), v) << int(c);
    EXPECT_EQ(text::ascii_digits("\u0661\u0662,\u0665 €"), "12,5 €");
    EXPECT_TRUE(text::is_alpha(U'ß'));
    EXPECT_FALSE(text::is_alpha(U'3'));
}

TEST(Unicode, StripAndCodePoints) {
    EXPECT_EQ(text::strip("\u00a0 Grüße\t\u3000"), "Grüße");
    EXPECT_EQ(text::strip(" \n "), "");
    EXPECT_EQ(text::strip("ä"), "ä");
    // a temporary longer than the small-string buffer keeps its text in the owned copy
    EXPECT_EQ(text::stripped(std::string("  eine Zeile, länger als fünfzehn Bytes ")),
              "eine Zeile, länger als fünfzehn Bytes");
    EXPECT_EQ(text::to_u32("aß€😀"), U"aß€😀");
    EXPECT_EQ(text::to_utf8(U"aß€😀"), "aß€😀");
    // The cut-off sequence E2 82 gives two replacements here, one per byte, while valid_utf8 below
    // gives one for the same bytes. The literal is split because "b" would otherwise be read as
    // part of the hex escape.
    EXPECT_EQ(text::to_u32("a\xff"
                           "b\xe2\x82"),
              U"a\uFFFDb\uFFFD\uFFFD");
}

// Invalid sequences read as Python's decode(errors="replace") reads them.
TEST(Unicode, ValidUtf8ReplacesLikePython) {
    // These three bytes are U+FFFD, the replacement character, in UTF-8.
    const std::string R = "\xEF\xBF\xBD";
    struct Fall {
        std::string ein, aus;
    };
    const std::vector<Fall> faelle = {
        {"name", "name"},
        {"M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80",
         "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xC3", R},
        {"M\xFCller", "M" + R + "ller"},
        {"\xE2\x82", R},  // cut short: one replacement
        {"\xF0\x9F\x98x", R + "x"},
        {"\xED\xA0\x80", R + R + R},          // surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},  // beyond U+10FFFF
        {"\xC0\xAF", R + R},                  // overlong
        {"\xE0\x80\x80", R + R + R},
        {"a\x80"
         "b",
         "a" + R + "b"},
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(text::valid_utf8(f.ein), f.aus) << f.ein;
        // Text is valid exactly when the repair leaves it unchanged, so both functions must agree
        // on each row.
        EXPECT_EQ(text::is_valid_utf8(f.ein), f.ein == f.aus) << f.ein;
    }
}

}  // namespace
