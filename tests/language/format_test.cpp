/*
 * Checks how money, numbers, dates, times and meter readings are written in German, Dutch and
 * English. Each formatter takes a Wert, which may hold a number, a text, a date or nothing, and an
 * empty one always gives an empty text. The formatters part ways on unreadable input: money turns
 * blank, dates and times come back as they were, and plain numbers and meter readings throw.
 */
#include <gtest/gtest.h>

#include "core/fehler.hpp"
#include "language/format.hpp"

using i18n::Wert;

namespace {

// The no-break space in UTF-8, which keeps an amount and its sign on one line. Joining it as a
// separate string also keeps a digit that follows from being read as part of the hex escape.
const std::string NB = "\xC2\xA0";

struct EurFall {
    Wert wert;
    std::string de, nl, en;
};

TEST(Geld, InDenDreiSprachen) {
    // Rounding follows the stored binary value: 2.675 lies just below the half and gives 2,67.
    // True halves go to the even digit, so 0.125 gives 0,12 and 0.375 gives 0,38. A small negative
    // amount keeps its minus after rounding to zero, but -0.0 loses it. Text needs a decimal
    // point: "12.5" is read, "1.234,5" gives an empty result.
    const std::vector<EurFall> faelle = {
        {1234.5, "1.234,50" + NB + "€", "€" + NB + "1.234,50", "€1,234.50"},
        {-1234.5, "-1.234,50" + NB + "€", "-€" + NB + "1.234,50", "-€1,234.50"},
        {1234567.891, "1.234.567,89" + NB + "€", "€" + NB + "1.234.567,89", "€1,234,567.89"},
        {0, "0,00" + NB + "€", "€" + NB + "0,00", "€0.00"},
        {-0.004, "-0,00" + NB + "€", "-€" + NB + "0,00", "-€0.00"},
        {-0.0, "0,00" + NB + "€", "€" + NB + "0,00", "€0.00"},
        {"12.5", "12,50" + NB + "€", "€" + NB + "12,50", "€12.50"},
        {2.675, "2,67" + NB + "€", "€" + NB + "2,67", "€2.67"},
        {0.125, "0,12" + NB + "€", "€" + NB + "0,12", "€0.12"},
        {0.375, "0,38" + NB + "€", "€" + NB + "0,38", "€0.38"},
        {999.995, "1.000,00" + NB + "€", "€" + NB + "1.000,00", "€1,000.00"},
        {Wert(), "", "", ""},
        {"", "", "", ""},
        {"1.234,5", "", "", ""},
        {"abc", "", "", ""},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.wert.str());
        EXPECT_EQ(i18n::fmt_eur(f.wert, "de"), f.de);
        EXPECT_EQ(i18n::fmt_eur(f.wert, "nl"), f.nl);
        EXPECT_EQ(i18n::fmt_eur(f.wert, "en"), f.en);
        // An unknown language is written like German, and so is eur(), which takes no language.
        EXPECT_EQ(i18n::fmt_eur(f.wert, "fr"), f.de);
        EXPECT_EQ(i18n::eur(f.wert), f.de);
    }
}

TEST(Zahl, StellenSprachenUndRundung) {
    struct Fall {
        Wert wert;
        int nd;
        std::string lang, text;
    };
    // Halves go to the even digit here too: 2.5 gives 2 and 3.5 gives 4, while 1234.5 without
    // decimals gives 1.234. Unlike money, -0.0 keeps its minus.
    const std::vector<Fall> faelle = {
        {1234.5, 0, "nl", "1.234"},
        {1234.5, 1, "en", "1,234.5"},
        {-0.0, 2, "de", "-0,00"},
        {-0.004, 2, "de", "-0,00"},
        {2.5, 0, "de", "2"},
        {3.5, 0, "de", "4"},
        {0.125, 2, "en", "0.12"},
        {2.675, 2, "de", "2,67"},
        {1e6, 2, "xx", "1.000.000,00"},
        {"7.25", 1, "de", "7,2"},
        {Wert(), 2, "de", ""},
        {"", 2, "de", ""},
        {12, 0, "en", "12"},
        {-98765.4321, 3, "en", "-98,765.432"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.wert.str() + " " + f.lang);
        EXPECT_EQ(i18n::fmt_num(f.wert, f.nd, f.lang), f.text);
    }
    EXPECT_EQ(i18n::num(1234.5), "1.234,50");
    // The same text that money turns into a blank is an error here.
    EXPECT_THROW(i18n::fmt_num(Wert("1.234,5")), Fehler);
}

TEST(Datum, KurzLangUndUnlesbar) {
    struct Fall {
        Wert wert;
        std::string de, nl, en;
    };
    // Single-digit months and days are read and padded, and a time of day held in a DateTime is
    // dropped. Text that is not exactly a date comes back unchanged: 30 February, a time after the
    // date, a leading blank or a two-digit year.
    const std::vector<Fall> kurz = {
        {"2025-01-05", "05.01.2025", "05-01-2025", "01/05/2025"},
        {"2025-1-5", "05.01.2025", "05-01-2025", "01/05/2025"},
        {text::Date{2024, 2, 29}, "29.02.2024", "29-02-2024", "02/29/2024"},
        {text::DateTime{{2025, 3, 9}, 14, 30, 0}, "09.03.2025", "09-03-2025", "03/09/2025"},
        {"2025-02-30", "2025-02-30", "2025-02-30", "2025-02-30"},
        {"2025-01-05T10:00", "2025-01-05T10:00", "2025-01-05T10:00", "2025-01-05T10:00"},
        {" 2025-01-05", " 2025-01-05", " 2025-01-05", " 2025-01-05"},
        {"25-01-05", "25-01-05", "25-01-05", "25-01-05"},
        {Wert(), "", "", ""},
        {"", "", "", ""},
    };
    for (const auto& f : kurz) {
        SCOPED_TRACE(f.wert.str());
        EXPECT_EQ(i18n::fmt_date(f.wert, "de"), f.de);
        EXPECT_EQ(i18n::fmt_date(f.wert, "nl"), f.nl);
        EXPECT_EQ(i18n::fmt_date(f.wert, "en"), f.en);
        EXPECT_EQ(i18n::datum_lang(f.wert, "en"), f.en);
        EXPECT_EQ(i18n::de(f.wert), f.de);
    }
    EXPECT_EQ(i18n::fmt_date(text::Date{2025, 12, 31}, "en"), "12/31/2025");
    // The short form keeps the last two digits of the year, padded: 2005 gives 05 and 2100 gives
    // 00.
    EXPECT_EQ(i18n::fmt_date_kurz(text::Date{2005, 3, 9}), "09.03.05");
    EXPECT_EQ(i18n::fmt_date_kurz(text::Date{2100, 12, 31}), "31.12.00");
    EXPECT_EQ(i18n::fmt_tag_monat(text::Date{2025, 1, 5}), "05.01.");
    EXPECT_EQ(i18n::fmt_date_long("2025-01-05", "de"), "Sonntag, 5. Januar 2025");
    EXPECT_EQ(i18n::fmt_date_long("2025-01-05", "nl"), "zondag 5 januari 2025");
    EXPECT_EQ(i18n::fmt_date_long("2025-01-05", "en"), "Sunday, January 5, 2025");
    EXPECT_EQ(i18n::fmt_date_long("2024-03-20", "de"), "Mittwoch, 20. März 2024");
    // The long form also hands unreadable text back unchanged.
    EXPECT_EQ(i18n::fmt_date_long("kein Datum", "nl"), "kein Datum");
    EXPECT_EQ(i18n::fmt_date_long(Wert(), "en"), "");
}

TEST(Uhrzeit, ZwoelfStundenNurAufEnglisch) {
    // Midnight and noon are the edges: 00:15 becomes 12:15 AM and 12:00 stays 12:00 PM. Outer
    // blanks are dropped and short minutes padded, so "9:5" gives 9:05 AM. Anything that is not a
    // time of day, such as 24:00 or 16.00, is left as it is.
    const std::vector<std::pair<std::string, std::string>> en = {
        {"09:30", "9:30 AM"},  {"00:15", "12:15 AM"}, {"12:00", "12:00 PM"},
        {"23:59", "11:59 PM"}, {"9:5", "9:05 AM"},    {" 15:00 ", "3:00 PM"},
        {"24:00", "24:00"},    {"16.00", "16.00"},    {"", ""},
        {"ab 15", "ab 15"},    {"15:000", "15:000"},
    };
    for (const auto& [ein, aus] : en) EXPECT_EQ(i18n::fmt_time(ein, "en"), aus) << ein;
    EXPECT_EQ(i18n::fmt_time("16:00", "de"), "16:00");
    // Other languages keep the 24-hour time and only lose the outer blanks.
    EXPECT_EQ(i18n::fmt_time(" 16:00", "nl"), "16:00");
    EXPECT_EQ(i18n::fmt_time(Wert(), "en"), "");
}

TEST(Zaehlerstand, DreiStellenOhneNullen) {
    // Rounds to three decimals and then drops trailing zeros, with the comma if nothing is left
    // behind it: 7.0005 gives 7. Thousands are not separated, and -0.0001 keeps its minus as -0.
    const std::vector<std::pair<Wert, std::string>> faelle = {
        {12345.5, "12345,5"}, {100.0, "100"},  {0, "0"},     {1.23456, "1,235"}, {7.0005, "7"},
        {"3.10", "3,1"},      {-0.0001, "-0"}, {Wert(), ""}, {"", ""},
    };
    for (const auto& [w, text] : faelle) EXPECT_EQ(i18n::zaehler_format(w), text) << w.str();
    // Text must use a decimal point; a comma is an error, not a blank.
    EXPECT_THROW(i18n::zaehler_format("3,1"), Fehler);
}

}  // namespace

namespace {

TEST(Wert, TexteAusJsonUeberlebenDieUmwandlung) {
    const nlohmann::json j = "2025-03-09";
    const i18n::Wert w(j);
    // The date is read through the copy, so a copied Wert must still reach the text taken from the
    // JSON value.
    const i18n::Wert kopie = w;
    EXPECT_EQ(i18n::fmt_date(kopie, "de"), "09.03.2025");
    // Built from a temporary array that is gone by the next line, so the Wert has to keep the
    // content itself. The array becomes its JSON text, which is no date and therefore comes back
    // unchanged.
    const i18n::Wert liste(nlohmann::ordered_json::array({1, 2}));
    EXPECT_EQ(i18n::fmt_date(liste, "de"), "[1,2]");
}

}  // namespace
