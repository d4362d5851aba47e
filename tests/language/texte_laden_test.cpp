/*
 * Checks how rows of the textvorlagen table become the process-wide map of overriding texts, and
 * what lookups return afterwards. The fixture gives each test a fresh database in a temporary
 * folder. The loading tests insert rows, commit, call texte_laden and then read through t,
 * nachricht or the overrides snapshot. One test leaves the table aside and swaps the map under
 * concurrent readers. Since the map outlives a test, teardown empties it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/datenbank.hpp"
#include "core/pfade.hpp"
#include "language/texte.hpp"
#include "language/vorlagen.hpp"

namespace {

class TexteLaden : public ::testing::Test {
  protected:
    void SetUp() override {
        ordner = std::filesystem::temp_directory_path() /
                 ("tavelund-texte-" + std::to_string(::getpid()));
        std::filesystem::remove_all(ordner);
        std::filesystem::create_directories(ordner);
        kern::DB = ordner / "buchungen.db";
        auto con = kern::db();
        con.script(kern::SCHEMA);
    }
    void TearDown() override {
        i18n::overrides_setzen({});
        std::filesystem::remove_all(ordner);
    }
    std::filesystem::path ordner;
};

TEST_F(TexteLaden, NurNichtLeereTexteWieGespeichert) {
    auto con = kern::db();
    for (const auto& [lang, key, text] :
         std::vector<std::tuple<const char*, const char*, const char*>>{
             {"de", "gruss", "  Viele Grüße \n"},
             {"de", "angebot", " \t\n"},
             {"nl", "vorlage:danke:betreff", "Bedankt, {name}!"},
             {"DE", "rechnung", "Gross geschrieben"}})
        con.execute("INSERT INTO textvorlagen VALUES (?, ?, ?)", {lang, key, text});
    con.commit();

    i18n::overrides_setzen({{"en", {{"gruss", "alt"}}}});
    i18n::texte_laden();
    EXPECT_EQ(i18n::t("de", "gruss"), "  Viele Grüße \n");
    EXPECT_EQ(i18n::t("en", "gruss"), "Best regards,");  // the old map is gone as a whole
    EXPECT_EQ(i18n::t("de", "angebot"), "Angebot");
    EXPECT_EQ(i18n::t("de", "rechnung"), "Buchungsbestätigung");  // "DE" is not normalised
    EXPECT_EQ(
        i18n::nachricht("danke", "nl", {{"name", "An"}, {"haus", "H"}, {"vermieter", "V"}}).first,
        "Bedankt, An!");
    const auto o = i18n::overrides();
    // The outer map has one entry per stored language code: de, nl and DE. The blank angebot adds
    // none, and en went with the old map.
    EXPECT_EQ(o->size(), 3u);
}

TEST_F(TexteLaden, LeserSehenImmerEineGanzeTabelle) {
    // Readers during refills see either the old or the new text, never a torn map.
    std::atomic<bool> fertig{false};
    std::atomic<int> falsch{0};
    std::vector<std::thread> leser;
    for (int i = 0; i < 4; ++i)
        leser.emplace_back([&] {
            while (!fertig) {
                const std::string g = i18n::t("de", "gruss");
                const std::string a = i18n::t("de", "angebot");
                // A refill may fall between the two lookups, so each text is checked against its
                // own set and the pair is never compared. The built-in texts are in the sets
                // because reading can start before the first refill and an empty override falls
                // back to them.
                if ((g != "A" && g != "B" && g != "Mit freundlichen Grüßen") ||
                    (a != "Angebot" && a != "X"))
                    ++falsch;
            }
        });
    // k=0 stores B with an empty angebot, k=1 stores A with X, k=3 stores A with an empty one, so
    // the two texts change in different rhythms.
    for (int k = 0; k < 2000; ++k)
        i18n::overrides_setzen(
            {{"de", {{"gruss", k % 2 ? "A" : "B"}, {"angebot", k % 3 ? "X" : ""}}}});
    // The readers loop until this flag is set, so it has to come before the joins; the count is
    // final only after them.
    fertig = true;
    for (auto& t : leser) t.join();
    EXPECT_EQ(falsch, 0);
}

TEST_F(TexteLaden, FehlgeschlagenesLesenLaesstDieEingebautenTexte) {
    auto con = kern::db();
    con.execute("INSERT INTO textvorlagen VALUES ('de', 'gruss', 'Tschüss')");
    con.commit();
    i18n::texte_laden();
    ASSERT_EQ(i18n::t("de", "gruss"), "Tschüss");
    const auto vorher = i18n::overrides();

    con.execute("DROP TABLE textvorlagen");
    con.commit();
    // A failed load throws and also drops the earlier overrides, so gruss reads the built-in text
    // again instead of the stale "Tschüss".
    EXPECT_ANY_THROW(i18n::texte_laden());
    EXPECT_TRUE(i18n::overrides()->empty());
    EXPECT_EQ(i18n::t("de", "gruss"), "Mit freundlichen Grüßen");
    EXPECT_EQ(vorher->at("de").at("gruss"), "Tschüss") << "a reader keeps its snapshot";
}

TEST_F(TexteLaden, RandfaelleDerLadung) {
    auto con = kern::db();
    con.execute("INSERT INTO textvorlagen VALUES ('de', 'gruss', '   ')");
    con.execute("INSERT INTO textvorlagen VALUES ('de', 'angebot', '  Offerte ')");
    con.execute("INSERT INTO textvorlagen VALUES ('nl', 'gibt_es_nicht', 'trotzdem')");
    con.commit();
    i18n::texte_laden();
    EXPECT_EQ(i18n::t("de", "gruss"), "Mit freundlichen Grüßen");
    EXPECT_EQ(i18n::t("de", "angebot"), "  Offerte ");
    // A key without a built-in text is loaded as well; the load does not filter by known keys.
    EXPECT_EQ(i18n::overrides()->at("nl").at("gibt_es_nicht"), "trotzdem");
    con.execute("DELETE FROM textvorlagen WHERE schluessel='angebot'");
    con.execute("DELETE FROM textvorlagen WHERE schluessel='gibt_es_nicht'");
    con.execute("DELETE FROM textvorlagen WHERE schluessel='gruss'");
    con.commit();
    i18n::texte_laden();
    EXPECT_EQ(i18n::t("de", "angebot"), "Angebot");
    EXPECT_TRUE(i18n::overrides()->empty());
}

}  // namespace
