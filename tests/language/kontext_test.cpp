/*
 * Checks the values seiten_kontext() gives the page templates, and the filters and functions that
 * filter_registrieren() adds to a jinja environment. The fixture points kern::DB at a file in a
 * temporary folder, and tabellen() creates the two tables for the tests that need them. The
 * reminder hook in kern::A and the age limit kern::ALTER are process-wide, so a test sets the hook
 * before it asks for the context, and TearDown puts both back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "core/einstellungen.hpp"
#include "core/fehler.hpp"
#include "core/hausfarben.hpp"
#include "core/kern.hpp"
#include "core/pfade.hpp"
#include "language/filter.hpp"
#include "language/kontext.hpp"
#include "language/texte.hpp"
#include "lib/db/sqlite.hpp"

namespace {

class Seitenkontext : public ::testing::Test {
  protected:
    void SetUp() override {
        ordner = std::filesystem::temp_directory_path() /
                 ("tavelund-kontext-" + std::to_string(::getpid()));
        // A folder left by an earlier process with the same id would still hold its tables, and
        // the plain CREATE TABLE in tabellen() would then fail.
        std::filesystem::remove_all(ordner);
        std::filesystem::create_directories(ordner);
        kern::DB = ordner / "buchungen.db";
    }
    void TearDown() override {
        kern::A.erinnerungen_anzahl = nullptr;
        // HausfarbenAltersgrenzeUndErinnerungen leaves 14 here; without the reset a test that
        // expects 16 would depend on the order of the tests.
        kern::ALTER = 16;
        std::filesystem::remove_all(ordner);
    }
    // Call it at most once per test, since the tables must not exist yet. The age limit goes in as
    // text, as the settings table stores it.
    void tabellen(const char* alter) {
        auto con = sql::Connection::open(kern::DB);
        con.script(
            "CREATE TABLE houses (id INTEGER PRIMARY KEY, name TEXT, farbe TEXT);"
            "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);");
        con.execute("INSERT INTO settings VALUES ('alter_grenze', ?)", {alter});
        con.commit();
    }
    std::filesystem::path ordner;
};

TEST_F(Seitenkontext, OhneDatenbankTabellen) {
    kern::A.erinnerungen_anzahl = [] { return size_t{5}; };
    const auto k = i18n::seiten_kontext();
    EXPECT_EQ(k.HF, nlohmann::ordered_json::object());
    EXPECT_EQ(k.ALTER, 16);
    EXPECT_EQ(k.N_ERINNERUNGEN, 5u);
    // Comparing the dump also fixes the order of the languages, because ordered_json keeps the
    // order of insertion.
    EXPECT_EQ(k.SPRACHEN.dump(), R"j({"de":"Deutsch","nl":"Nederlands","en":"English (US)"})j");
    EXPECT_EQ(k.ANREDEN.begin().key(), "");
    EXPECT_EQ(k.ANREDEN.size(), 5u);
    EXPECT_EQ(k.FLAGGEN["nl"], "\U0001F1F3\U0001F1F1");
}

TEST_F(Seitenkontext, HausfarbenAltersgrenzeUndErinnerungen) {
    tabellen("14");
    EXPECT_EQ(i18n::seiten_kontext().HF, nlohmann::ordered_json::object());
    {
        auto con = sql::Connection::open(kern::DB);
        // House 2 goes in before house 1, yet the expected JSON lists 1 first: the order comes
        // from the id, not from the insertion.
        con.execute("INSERT INTO houses VALUES (2, 'Seeblick', '#ABCDEF')");
        con.execute("INSERT INTO houses VALUES (1, 'Dünenhaus', '')");
        con.commit();
    }
    const auto k = i18n::seiten_kontext();
    // An empty colour falls back to #2563a8 with white text, while the light #ABCDEF keeps its
    // value and gets dark text.
    EXPECT_EQ(k.HF.dump(),
              R"({"1":{"farbe":"#2563a8","text":"#ffffff","hell":"#d8e3ef","name":"Dünenhaus"},)"
              R"("2":{"farbe":"#ABCDEF","text":"#1f2a2e","hell":")" +
                  kern::farbe_info("#ABCDEF").hell + R"(","name":"Seeblick"}})");
    EXPECT_EQ(k.ALTER, 14);
    // Building the context also writes the stored limit to the global.
    EXPECT_EQ(kern::ALTER.load(), 14);
    EXPECT_EQ(i18n::t("de", "erw"), "Pers. über 14");

    struct Fall {
        std::function<size_t()> fn;
        size_t anzahl;
    };
    // A missing hook and one that throws, even something that is no std::exception, both count as
    // 0 reminders, so the context is still built.
    const std::vector<Fall> faelle = {
        {nullptr, 0},
        {[] { return size_t{3}; }, 3},
        {[]() -> size_t { throw Fehler("Ungültiges Datum: „2025-02-30“."); }, 0},
        {[]() -> size_t { throw std::out_of_range("kaputt"); }, 0},
        {[]() -> size_t { throw 42; }, 0},
    };
    for (const auto& f : faelle) {
        kern::A.erinnerungen_anzahl = f.fn;
        EXPECT_EQ(i18n::seiten_kontext().N_ERINNERUNGEN, f.anzahl);
    }
}

TEST_F(Seitenkontext, FilterUndKontextImTemplate) {
    tabellen("12");
    jinja::Environment env;
    i18n::filter_registrieren(env);
    const std::string seite = env.from_string(
                                     "{{ 1234.5|eur }}|{{ 1234.5|eur('en') }}|{{ x|num }}|{{ "
                                     "x|num(0, 'en') }}|{{ 100.0|zaehler }}|"
                                     "{{ '2025-01-05'|de }}|{{ '2025-01-05'|datum('nl') }}|{{ "
                                     "('{\"a\": 7}'|fromjson).a }}|"
                                     "{{ tr('nl', 'angebot') }}|{{ tr('en', 'erw') }}|{{ tr('de', "
                                     "'v_ueber', p=5) }}|{{ ALTER }}|"
                                     "{{ N_ERINNERUNGEN }}|{{ SPRACHEN['en'] }}|"
                                     "{{ dok_intro('nl', 'angebot', {'gast': {'anrede': 'herr', "
                                     "'name': 'Jan de Vries'}}) }}",
                                     "t.txt")
                                  ->render(jinja::Context{{"x", jinja::Value(98765.4321)}});
    EXPECT_EQ(seite,
              "1.234,50\xC2\xA0€|€1,234.50|98.765,43|98,765|100|05.01.2025|05-01-2025|7|Offerte|"
              "guests over 12|"
              "5 % mehr|12|0|English (US)|Geachte heer de Vries,\n\nhartelijk dank voor uw "
              "aanvraag. Graag doe ik u "
              "de volgende offerte:");
    EXPECT_THROW(env.from_string("{{ 'abc'|num }}", "f.txt")->render(), std::exception);
}

}  // namespace
