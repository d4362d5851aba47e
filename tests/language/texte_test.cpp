/*
 * Checks the built-in text table and the lookup t that sits on it. A lookup settles the language
 * first, with German for unknown codes, then prefers an override, then the built-in text, and
 * returns the key itself when there is neither. Values given by the caller fill the placeholders,
 * and an override that cannot be filled gives way to the built-in text. Overrides and kern::ALTER
 * are global state, which the fixture puts back after each test.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/einstellungen.hpp"
#include "language/texte.hpp"
#include "language/texte_tabelle.hpp"
#include "lib/text/brace_format.hpp"

namespace {

using json = nlohmann::ordered_json;

struct OverridesZuruecksetzen : ::testing::Test {
    void TearDown() override {
        i18n::overrides_setzen({});
        kern::ALTER = 16;
    }
};

TEST(Texttabelle, JederSchluesselMitDenselbenPlatzhalternInAllenSprachen) {
    const auto& tab = i18n::text_tabelle();
    // The exact size is pinned, so adding or removing a key means changing this number too.
    EXPECT_EQ(tab.size(), 128u);
    std::set<std::string> keys;
    for (const auto& z : tab) {
        SCOPED_TRACE(z.key);
        EXPECT_TRUE(keys.insert(z.key).second) << "doppelt";
        auto namen = [](const char* s) {
            auto v = text::placeholder_names(s);
            // A multiset ignores the order of the placeholders but keeps repeats: "{von} {haus}"
            // matches "{haus} {von}", while a second {haus} in one language alone fails.
            return std::multiset<std::string>(v.begin(), v.end());
        };
        EXPECT_EQ(namen(z.de), namen(z.nl));
        EXPECT_EQ(namen(z.de), namen(z.en));
        EXPECT_TRUE(*z.de && *z.nl && *z.en);
    }
}

TEST_F(OverridesZuruecksetzen, SpracheSchluesselUndRueckfall) {
    struct Fall {
        std::string lang, key, text;
    };
    // Codes match exactly, so "DE" and " nl" count as unknown and give German. The last case
    // passes no values and gets its placeholders back unfilled.
    const std::vector<Fall> faelle = {
        {"fr", "angebot", "Angebot"},
        {"nl", "angebot", "Offerte"},
        {"en", "gesamt", "Final invoice"},
        {"DE", "angebot", "Angebot"},
        {" nl", "angebot", "Angebot"},
        {"", "rechnung", "Buchungsbestätigung"},
        {"en", "gibt_es_nicht", "gibt_es_nicht"},
        {"en", "gruss", "Best regards,"},
        {"nl", "u_pers_nacht", "pers./nacht"},
        {"de", "l_uebernachtung", "Übernachtung {haus}, {von} – {bis}"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(i18n::t(f.lang, f.key), f.text) << f.lang << "/" << f.key;
    EXPECT_EQ(i18n::norm("nl"), "nl");
    EXPECT_EQ(i18n::norm("EN"), "de");
}

TEST_F(OverridesZuruecksetzen, AltersgrenzeFuelltAlter) {
    EXPECT_EQ(i18n::t("de", "erw"), "Pers. über 16");
    // The {alter} placeholder is read from kern::ALTER at each lookup, even without caller values;
    // an alter passed by the caller, such as 18 below, wins over it.
    kern::ALTER = 14;
    EXPECT_EQ(i18n::t("de", "erw"), "Pers. über 14");
    EXPECT_EQ(i18n::t("en", "l_zusatzperson", {{"anz", 2}}), "Extra guest over 14 (2 pers.)");
    EXPECT_EQ(i18n::t("de", "erw", {{"alter", 18}}), "Pers. über 18");
}

TEST_F(OverridesZuruecksetzen, FuellenMitWerten) {
    EXPECT_EQ(i18n::t("de", "l_uebernachtung",
                      {{"haus", "Seeblick"}, {"von", "01.07."}, {"bis", "08.07."}, {"x", 1}}),
              "Übernachtung Seeblick, 01.07. – 08.07.");
    EXPECT_EQ(i18n::t("en", "v_ueber", {{"p", 12.0}}), "12.0 % more");
    EXPECT_EQ(i18n::t("nl", "kt_pers_n", {{"n", 3}, {"t", 7}, {"tage", "dagen"}}),
              "3 personen × 7 dagen");
    // A built-in text the caller cannot fill is the caller's error.
    EXPECT_THROW(i18n::t("de", "l_uebernachtung", {{"haus", "X"}}), text::FormatError);
}

TEST_F(OverridesZuruecksetzen, EigeneTexteGehenVorUndFallenZurueck) {
    i18n::overrides_setzen({{"de",
                             {{"gruss", "Herzliche Grüße"},
                              {"l_reinigung", "Reinigung {haus} {{inkl.}}"},
                              {"angebot", ""},
                              {"rabatt", "Nachlass {0}"},
                              {"zuschlag", "Extra {"},
                              {"dank_gesamt", "Danke für {haus}!"}}}});
    EXPECT_EQ(i18n::t("de", "gruss"), "Herzliche Grüße");
    EXPECT_EQ(i18n::t("nl", "gruss"), "Met vriendelijke groet");
    EXPECT_EQ(i18n::t("de", "l_reinigung", {{"haus", "Seeblick"}}), "Reinigung Seeblick {inkl.}");
    // The values lack haus, so the override cannot be filled and the built-in text is used without
    // an error.
    EXPECT_EQ(i18n::t("de", "l_reinigung", {{"nummer", 1}}), "Endreinigung");
    // Without values the override comes back raw, doubled braces included; with values, as above,
    // {{inkl.}} turns into {inkl.}.
    EXPECT_EQ(i18n::t("de", "l_reinigung"), "Reinigung {haus} {{inkl.}}");
    EXPECT_EQ(i18n::t("de", "angebot"), "Angebot");
    EXPECT_EQ(i18n::t("de", "rabatt", {{"a", 1}}), "Rabatt");
    EXPECT_EQ(i18n::t("de", "zuschlag", {{"a", 1}}), "Zusatzleistung");
    EXPECT_EQ(i18n::t("de", "dank_gesamt", {{"haus", "Seeblick"}}), "Danke für Seeblick!");
    // The fallback to German for an unknown code includes the German overrides.
    EXPECT_EQ(i18n::t("xx", "dank_gesamt", {{"haus", "Seeblick"}}), "Danke für Seeblick!");
}

}  // namespace
