// Season bounds as typed, and the season rows of a house as the settings page saves them.
#include <gtest/gtest.h>

#include "core/datenbank.hpp"
#include "setup/saisons_intern.hpp"
#include "tests/setup/umgebung.hpp"

using namespace einrichtung_test;

namespace {

// Gives one line per season in the order of insertion, such as "Herbst|10-01|10-31|80", and an
// empty string when the house has none.
std::string saisons(int64_t hid) {
    std::string out;
    for (const auto& r : kern::q(
             "SELECT name, von, bis, preis FROM saisonpreise WHERE house_id=? ORDER BY id", {hid}))
        out += r[0].str() + "|" + r[1].str() + "|" + r[2].str() + "|" + r[3].str() + "\n";
    return out;
}

struct Zeile {
    std::string name, von, bis, preis;
};

// Builds the form as the page posts it: field names carry the house prefix, such as "h7_s_von" for
// id 7, and repeat once per row, so that the n-th values of the four lists belong together.
// saison_feld is the marker that the season section was in the form at all.
Formular saisonformular(int64_t hid, const std::vector<Zeile>& zeilen) {
    const std::string p = "h" + std::to_string(hid) + "_";
    Formular f;
    f.feld(p + "name", "Haus").feld(p + "saison_feld", "1");
    for (const Zeile& z : zeilen)
        f.feld(p + "s_name", z.name)
            .feld(p + "s_von", z.von)
            .feld(p + "s_bis", z.bis)
            .feld(p + "s_preis", z.preis);
    return f;
}

}  // namespace

TEST(TtMm, Faelle) {
    // The result is the month-first key "MM-DD". A typed year may have two or four digits and is
    // dropped, which is why 29 February passes even with 2023. The ISO form needs its leading
    // zeros, and the bare key "05-01" is not accepted as input.
    const std::pair<std::optional<std::string>, std::optional<std::string>> faelle[] = {
        {"1.5", "05-01"},
        {"01.05.", "05-01"},
        {"1.5.2025", "05-01"},
        {"01.05.25", "05-01"},
        {"  1.5..  ", "05-01"},
        {"2025-05-01", "05-01"},
        {"29.02.", "02-29"},
        {"2023-02-29", "02-29"},
        {"\xEF\xBC\x91.\xEF\xBC\x95.", "05-01"},         // full-width digits
        {"\xD9\xA3\xD9\xA1.\xD9\xA1\xD9\xA2", "12-31"},  // Arabic-Indic digits
        {"31.04.", std::nullopt},
        {"30.02.", std::nullopt},
        {"0.5.", std::nullopt},
        {"5.13.", std::nullopt},
        {"1.5.2", std::nullopt},
        {"1.5.20255", std::nullopt},
        {"2025-5-1", std::nullopt},
        {"05-01", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [ein, aus] : faelle) {
        // The function takes a view, so the optional string is converted by hand. The view points
        // into the table, which outlives the call.
        const std::optional<std::string_view> e =
            ein ? std::optional<std::string_view>(*ein) : std::nullopt;
        EXPECT_EQ(einrichtung::tt_mm(e), aus) << ein.value_or("(nichts)");
    }
}

TEST(Saisons, ZeilenWerdenGespeichert) {
    leeren();
    const int64_t h = haus("Haus");
    Sitzung s;
    // Longer than the 40 characters a season name keeps, so the cut shows in the stored row.
    const std::string lang(45, 'x');
    // The four rows cover trimming with a price in German notation (1.234,50 € becomes 1234.5), a
    // row with nothing but a name, which is dropped, a season without a name that runs over New
    // Year, and an overlong name with a negative price.
    EXPECT_EQ(s.senden(saisonformular(h, {{"  Sommer ", "1.7.", "31.08.2025", "1.234,50 €"},
                                          {"nur ein Name", "", " ", ""},
                                          {"", "20.12.", "6.1.", "0"},
                                          {lang, "2025-02-29", "1.3", "-5"}}))
                  .status,
              302);
    // 2025-02-29 is read as the day of the year, as the year is ignored
    EXPECT_EQ(saisons(h),
              "Sommer|07-01|08-31|1234.5\n"
              "|12-20|01-06|0\n" +
                  std::string(40, 'x') + "|02-29|03-01|-5\n");
    // The dropped row with only a name is not reported as an error.
    EXPECT_EQ(s.meldungen(), "ok: Einstellungen gespeichert.\n");

    // the shortest of the four lists decides; surplus values are ignored
    Formular f = saisonformular(h, {{"Herbst", "1.10.", "31.10.", "80"}});
    // Now there are two start dates but one name, one end and one price, so just one row results
    // and 1.11. is lost.
    f.feld("h" + std::to_string(h) + "_s_von", "1.11.");
    s.senden(f);
    EXPECT_EQ(saisons(h), "Herbst|10-01|10-31|80\n");

    // the marker without rows removes every season
    s.senden(saisonformular(h, {}));
    EXPECT_EQ(saisons(h), "");
    // without the marker the seasons stay
    s.senden(saisonformular(h, {{"Winter", "1.1.", "31.1.", "70"}}));
    // This form carries the house name but no saison_feld, so the missing rows must not be read as
    // "delete all".
    Formular ohne;
    ohne.feld("h" + std::to_string(h) + "_name", "Haus");
    s.senden(ohne);
    EXPECT_EQ(saisons(h), "Winter|01-01|01-31|70\n");
}

// Saving replaces the whole season list of a house, so a single unreadable row has to block the
// replacement. Otherwise the row with the typo would be lost.
TEST(Saisons, EinTippfehlerKostetKeineGespeichertenSaisons) {
    leeren();
    const int64_t h = haus("Haus");
    Sitzung s;
    s.senden(saisonformular(h, {{"Winter", "1.1.", "31.1.", "70"}}));
    // Reading the messages also clears them, so the comparison further down sees only those of the
    // second save.
    s.meldungen();
    // The error message quotes this name in full, all 45 characters, although a stored name would
    // be cut to 40.
    const std::string lang(45, 'y');
    // a stored key posted back unchanged is refused like any other typo
    s.senden(saisonformular(h, {{"Winter", "01-01", "31.1.", "70"},
                                {"Ostern", "1.4.", "15.4.", ""},
                                {"", "31.4.", "", "5"},
                                {lang, "1.5.", "x", "5"},
                                {"Sommer", "1.7.", "31.8.", "90"}}));
    // Four of the five rows are unreadable for different reasons: a key instead of a date, a
    // missing price, a day that does not exist and a letter as the end. The message lists them by
    // name, or by their bounds when the name is empty, as in "31.4.–".
    EXPECT_EQ(saisons(h), "Winter|01-01|01-31|70\n");
    // the message says that the rows that were fine are not stored either
    EXPECT_EQ(s.meldungen(),
              "err: Saisonpreise von „Haus“ nicht geändert – nicht lesbar (Datum bitte als "
              "TT.MM., Preis als Zahl): Winter, Ostern, 31.4.–, " +
                  lang +
                  "\n"
                  "ok: Einstellungen gespeichert.\n");
    // Only the unreadable row, Ostern, may appear in these messages. Sommer is fine and stays
    // unmentioned.
    const std::pair<const char*, const char*> sprachen[] = {
        {"en",
         "err: Season prices of “Düne” left unchanged – not readable (date as DD.MM., price as "
         "a number, please): Ostern\n"},
        {"nl",
         "err: Seizoensprijzen van „Düne” niet gewijzigd – niet leesbaar (datum graag als "
         "DD.MM., prijs als getal): Ostern\n"},
    };
    for (const auto& [l, erwartet] : sprachen) {
        setzen("ui_sprache", l);
        // a name that is no word of the dictionaries
        Formular f;
        // The form is built by hand because saisonformular always posts the name "Haus", and the
        // message quotes the house name.
        const std::string p = "h" + std::to_string(h) + "_";
        f.feld(p + "name", "Düne").feld(p + "saison_feld", "1");
        for (const Zeile& z :
             std::vector<Zeile>{{"Sommer", "1.7.", "31.8.", "90"}, {"Ostern", "1.4.", "15.4.", ""}})
            f.feld(p + "s_name", z.name)
                .feld(p + "s_von", z.von)
                .feld(p + "s_bis", z.bis)
                .feld(p + "s_preis", z.preis);
        s.senden(f);
        const std::string m = s.meldungen();
        // Only the first line is compared, as the success message follows it. Without any line
        // break npos + 1 wraps to 0, the text is empty and the comparison fails as it should.
        EXPECT_EQ(m.substr(0, m.find('\n') + 1), erwartet);
    }
    // Back to German, the language in which the other tests expect their messages.
    setzen("ui_sprache", "de");
    EXPECT_EQ(saisons(h), "Winter|01-01|01-31|70\n");
}

TEST(Saisons, SeiteZeigtGrenzenAlsTtMm) {
    leeren();
    const int64_t h = haus("Haus");
    // The row is written directly, past the form, so the stored keys are known exactly and only
    // the display is tested.
    kern::ex("INSERT INTO saisonpreise(house_id, name, von, bis, preis) VALUES(?,?,?,?,?)",
             {h, "Advent", "12-01", "01-06", 99.5});
    Sitzung s;
    const std::string seite = s.b.get("/einstellungen").body;
    EXPECT_NE(seite.find("value=\"01.12.\""), std::string::npos);
    EXPECT_NE(seite.find("value=\"06.01.\""), std::string::npos);
    EXPECT_NE(seite.find("value=\"99,5\""), std::string::npos);
    // The page must not show the raw key: tt_mm refuses "12-01", so posting the page back
    // unchanged would then fail.
    EXPECT_EQ(seite.find("12-01"), std::string::npos);
}
