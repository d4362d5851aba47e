/*
 * Checks how stored settings are normalised and read, and the helpers for house colours and
 * contact lines. The case tables call the helpers directly; the settings tests that write and
 * reread values set up a temporary data folder first.
 */
#include <gtest/gtest.h>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/hausfarben.hpp"
#include "core/migrationen.hpp"
#include "core/start_db.hpp"
#include "tests/hilfe/testdaten.hpp"

using namespace kern;

TEST(Einstellungen, ZeilenendenUndFehlendeSchluessel) {
    testhilfe::TempDaten t;
    init_db();
    einstellung_setzen("bank", "IBAN\r\nBIC\rBank");
    // get_settings() leaves a missing key out; the default comes from the caller through
    // einstellung().
    ex("DELETE FROM settings WHERE key='checkin_zeit'");
    const auto s = get_settings();
    EXPECT_EQ(s.at("bank"), "IBAN\nBIC\nBank");
    EXPECT_FALSE(s.contains("checkin_zeit"));
    EXPECT_EQ(einstellung(s, "checkin_zeit", "15:00"), "15:00");
}

TEST(Einstellungen, AltersgrenzeAusDenEinstellungen) {
    // Ages from 1 to 29 are kept, with decimals cut off; 0, 30, negative, infinite and unreadable
    // values fall back to 16.
    const std::pair<const char*, int> faelle[] = {
        {"12,5", 12}, {"30", 16}, {"0", 16},     {"-3", 16},  {"", 16},    {"zwölf", 16},
        {"29", 29},   {" 1 ", 1}, {"1e999", 16}, {"nan", 16}, {"18.9", 18}};
    for (const auto& [wert, erwartet] : faelle)
        EXPECT_EQ(alter_grenze({{"alter_grenze", wert}}), erwartet) << wert;
    EXPECT_EQ(alter_grenze({}), 16);

    testhilfe::TempDaten t;
    init_db();
    einstellung_setzen("alter_grenze", "12");
    // Reading the settings is what refreshes ALTER, so the returned map is not needed here.
    get_settings();
    EXPECT_EQ(ALTER.load(), 12);
    einstellung_setzen("alter_grenze", "16");
    get_settings();
    EXPECT_EQ(ALTER.load(), 16);
}

TEST(Hausfarben, EigeneOderPalettenfarbe) {
    // The five palette colours repeat by id: 6 gets the colour of 1, and the wrap also holds below
    // 1, so 0 matches 5 and -1 matches 4. An own colour counts only as # plus six hex digits.
    const std::tuple<int, const char*, const char*> faelle[] = {
        {1, "", "#2563a8"},        {5, "", "#be185d"},     {6, "", "#2563a8"},
        {2, "#ABCDEF", "#ABCDEF"}, {1, "#abc", "#2563a8"}, {1, "abcdef1", "#2563a8"},
        {3, "#abcdeg", "#7c3aed"}, {0, "", "#be185d"},     {-1, "", "#0f766e"}};
    for (const auto& [id, farbe, erwartet] : faelle)
        EXPECT_EQ(hausfarbe(id, farbe), erwartet) << id << farbe;
    sql::Row ohne_farbe;
    ohne_farbe.set("id", 4);
    EXPECT_EQ(hausfarbe(ohne_farbe), "#0f766e");
}

TEST(Hausfarben, TextfarbeUndToenung) {
    // The tint is 18 percent of the colour over white: for black, 255 × 0.82 = 209.1 gives d1. The
    // text turns dark only on the light colours.
    const std::tuple<const char*, const char*, const char*> faelle[] = {
        {"#2563a8", "#ffffff", "#d8e3ef"}, {"#b45309", "#ffffff", "#f2e0d3"},
        {"#7c3aed", "#ffffff", "#e7dcfc"}, {"#0f766e", "#ffffff", "#d4e6e5"},
        {"#be185d", "#ffffff", "#f3d5e2"}, {"#ffffff", "#1f2a2e", "#ffffff"},
        {"#000000", "#ffffff", "#d1d1d1"}, {"#1e5082", "#ffffff", "#d6e0e8"},
        {"#b4e6b4", "#1f2a2e", "#f2faf2"}};
    for (const auto& [hex, text, hell] : faelle) {
        const auto f = farbe_info(hex);
        EXPECT_EQ(f.farbe, hex);
        EXPECT_EQ(f.text, text) << hex;
        EXPECT_EQ(f.hell, hell) << hex;
    }
}

TEST(Migrationen, KontaktZeilen) {
    // Parts with an address move to the front; within both groups the order stays.
    const std::pair<const char*, const char*> faelle[] = {
        {"Tel. 1 · a@b.de", "a@b.de\nTel. 1"},
        {"Tel. 1\n\n  a@b.de  \r\n", "a@b.de\nTel. 1"},
        {"a@b.de · Tel. 1 · c@d.de · Tel. 2", "a@b.de\nc@d.de\nTel. 1\nTel. 2"},
        {"nur Text", "nur Text"},
    };
    for (const auto& [ein, aus] : faelle) EXPECT_EQ(kontakt_zeilen(ein), aus) << ein;
}
