// The month and parameter helpers, the settings record and what a second start keeps.
#include <gtest/gtest.h>

#include "cashbook/kassenbuch.hpp"
#include "core/datenbank.hpp"
#include "tests/cashbook/umgebung.hpp"

using namespace kassenbuch;

TEST(Helfer, Liste) {
    using V = std::vector<std::string>;
    // Commas, semicolons and line breaks all separate. The empty piece between the two commas is
    // dropped and each name is trimmed, so "Privat " comes back as "Privat".
    EXPECT_EQ(liste_aus_text("DKB; Bar,,\nPrivat "), (V{"DKB", "Bar", "Privat"}));
    EXPECT_EQ(liste_aus_text(""), V{});
    EXPECT_EQ(liste_aus_text(" ,;\n "), V{});
    // Repeated names stay; the helper splits and trims but does not make the list unique.
    EXPECT_EQ(liste_aus_text("a,a"), (V{"a", "a"}));
}

TEST(Helfer, Monate) {
    struct Fall {
        std::string m;
        int n;
        std::string naechster;
    };
    // Steps cross year ends in both directions: 17 back from 2024-05 is five to 2023-12 and twelve
    // more to 2022-12. The year keeps four digits even at 0000.
    for (const Fall& f : std::vector<Fall>{{"2024-12", 1, "2025-01"},
                                           {"2024-01", -1, "2023-12"},
                                           {"2024-05", -17, "2022-12"},
                                           {"2024-05", 0, "2024-05"},
                                           {"0001-01", -1, "0000-12"},
                                           {"2024-05", 24, "2026-05"}})
        EXPECT_EQ(naechster(f.m, f.n), f.naechster) << f.m << " " << f.n;

    // Both bounds belong to the month. 2024 is a leap year, while 2100 divides by 100 but not by
    // 400 and so ends on the 28th.
    EXPECT_EQ(monat_grenzen("2024-02"),
              std::make_pair(std::string("2024-02-01"), std::string("2024-02-29")));
    EXPECT_EQ(monat_grenzen("2023-12"),
              std::make_pair(std::string("2023-12-01"), std::string("2023-12-31")));
    EXPECT_EQ(monat_grenzen("2100-02").second, "2100-02-28");
    EXPECT_EQ(monat_text("2025-12"), "Dezember 2025");
    EXPECT_EQ(monat_text("2024-03"), "März 2024");

    // monat_ok judges form alone: four digits, a hyphen and a month from 01 to 12, with nothing
    // before or after. Year 0000 passes here.
    for (const char* gut : {"2024-03", "0000-01", "9999-12"}) EXPECT_TRUE(monat_ok(gut)) << gut;
    for (const char* schlecht :
         {"2024-1", "2024-00", "2024-13", "2024-03 ", "24-03", "2024/03", "", "2024-3x"})
        EXPECT_FALSE(monat_ok(schlecht)) << schlecht;
    // monat_darstellbar is narrower than monat_ok: it starts at year 1 and stops at 9999-11, since
    // the month after 9999-12 would need a five-digit year.
    EXPECT_TRUE(monat_darstellbar("0001-01"));
    EXPECT_TRUE(monat_darstellbar("9999-11"));
    EXPECT_FALSE(monat_darstellbar("9999-12"));
    EXPECT_FALSE(monat_darstellbar("0000-12"));
}

TEST(Helfer, HausParameter) {
    struct Fall {
        std::string wert;
        std::optional<long long> haus;
    };
    // Only plain digits give a number; a sign, a point or a blank gives nullopt. Digits too large
    // for long long give -1 instead, so such a number stays distinct from a missing one. 0 is
    // passed on, and the month page takes it as all houses.
    for (const Fall& f : std::vector<Fall>{{"2", 2},
                                           {"0", 0},
                                           {"", std::nullopt},
                                           {"x", std::nullopt},
                                           {"-1", std::nullopt},
                                           {"2.0", std::nullopt},
                                           {" 2", std::nullopt},
                                           {"99999999999999999999999", -1}}) {
        web::Request r;
        r.method = "GET";
        r.args.add("haus", f.wert);
        EXPECT_EQ(haus_param(r), f.haus) << f.wert;
    }
    // a posted form counts only where the query has none
    web::Request p;
    p.method = "POST";
    p.form.add("haus", "3");
    EXPECT_EQ(haus_param(p), 3);
    // An unusable query value still counts as present: "x" gives nullopt and does not fall back to
    // the form's 3.
    p.args.add("haus", "x");
    EXPECT_EQ(haus_param(p), std::nullopt);
    web::Request g;
    g.method = "GET";
    g.form.add("haus", "3");
    EXPECT_EQ(haus_param(g), std::nullopt);
}

TEST(Einst, StandardLeerUndGetrimmt) {
    kassentest::leeren();
    Einst e = einst();
    EXPECT_EQ(e.zahlwege, (std::vector<std::string>{"DKB", "ULVA", "Bar", "Privat"}));
    EXPECT_EQ(e.kat_ausgabe.size(), 14u);
    EXPECT_EQ(e.kat_ausgabe.front(), "Strom");
    EXPECT_EQ(e.kat_ausgabe.back(), "Sonstiges");
    EXPECT_EQ(e.kat_einnahme, (std::vector<std::string>{"Miete", "Sonstige Einnahme"}));
    EXPECT_EQ(e.zw_buchung, "DKB");

    // Exactly empty text brings back the defaults, but text made only of separators counts as set
    // and parses to an empty list. The single payment way is trimmed.
    kern::ex("UPDATE settings SET value='' WHERE key='kasse_zahlwege'");
    kern::ex("UPDATE settings SET value=' ;, ' WHERE key='kasse_kat_einnahme'");
    kern::ex("UPDATE settings SET value='  Sparkasse ' WHERE key='kasse_zahlweg_buchungen'");
    e = einst();
    EXPECT_EQ(e.zahlwege, (std::vector<std::string>{"DKB", "ULVA", "Bar", "Privat"}));
    EXPECT_TRUE(e.kat_einnahme.empty());
    EXPECT_EQ(e.zw_buchung, "Sparkasse");
    kern::ex("DELETE FROM settings WHERE key='kasse_zahlweg_buchungen'");
    EXPECT_EQ(einst().zw_buchung, "DKB");
}

TEST(Einst, ZweiterStartBehaeltGeaendertesUndBringtGeloeschtesZurueck) {
    kassentest::leeren();
    kassentest::eintrag("2024-05-01", "ausgabe", 10);
    kern::ex("UPDATE settings SET value='Bar' WHERE key='kasse_zahlwege'");
    kern::ex("UPDATE settings SET value='' WHERE key='kasse_kat_einnahme'");
    kern::ex("DELETE FROM settings WHERE key='kasse_kat_ausgabe'");
    // leeren() has already run this once, so this call is the second start. It may add only keys
    // that have no row.
    speicher_anlegen();
    const auto wert = [](const char* k) {
        return kern::q1("SELECT value FROM settings WHERE key=?", {k})->operator[](0).str();
    };
    EXPECT_EQ(wert("kasse_zahlwege"), "Bar");
    EXPECT_EQ(wert("kasse_kat_einnahme"), "");
    // Relies on the second entry of STANDARD being the one for kasse_kat_ausgabe; reordering that
    // table breaks this check.
    EXPECT_EQ(wert("kasse_kat_ausgabe"), STANDARD[1].second);
    EXPECT_EQ(kern::q("SELECT * FROM kasse").size(), 1u);
}
