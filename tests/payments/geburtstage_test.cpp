/*
 * Checks birthdays from typed text to stored form, display and next occurrence. The stored form is
 * an ISO date in which year 0000 means the year is unknown; parsing produces it, and the other two
 * functions accept it and throw on other spellings.
 */
#include "payments/geburtstage.hpp"

#include <gtest/gtest.h>

#include "core/fehler.hpp"
#include "lib/platform/clock.hpp"
#include "tests/hilfe/uhr.hpp"

using namespace geburtstage;

namespace {
// Pins "today" for the century rule.
using Heute = testhilfe::Heute;
}  // namespace

TEST(Geburtstage, Eingabe) {
    // Must stay alive for the whole test, because two-digit years are resolved against this day:
    // 25 becomes 2025, 26 becomes 1926.
    Heute h(2025, 6, 1);
    const std::optional<std::string> nichts;
    // Three outcomes are kept apart: a stored date, an empty text for blank input, and no value
    // for input that is not a date. A dotted year 0075 is read like 75 and gives 1975, while the
    // ISO spelling keeps 0075.
    const std::vector<std::pair<std::string, std::optional<std::string>>> faelle{
        {"12.03.1975", "1975-03-12"},
        {"12/03/1975", "1975-03-12"},
        {"12-03-1975", "1975-03-12"},
        {"12.3.1975", "1975-03-12"},
        {"12.03.75", "1975-03-12"},
        {"12.0375", "1975-03-12"},
        {"12.031975", "1975-03-12"},
        {"1.2.25", "2025-02-01"},
        {"1.2.26", "1926-02-01"},
        {"1.2.00", "2000-02-01"},
        {"1.2.0000", "0000-02-01"},
        {"1.234", "1934-02-01"},
        {"12.03.", "0000-03-12"},
        {"12.03", "0000-03-12"},
        {"12/3", "0000-03-12"},
        {"29.02.", "0000-02-29"},
        {"1975-03-12", "1975-03-12"},
        {"1975-3-12", "1975-03-12"},
        {"0000-03-12", "0000-03-12"},
        {"0075-03-12", "0075-03-12"},
        {"12.03.0075", "1975-03-12"},
        {"  12.03.1975 ", "1975-03-12"},
        {"", ""},
        {"   ", ""},
        {"29.02.2023", nichts},
        {"29.02.2024", "2024-02-29"},
        {"29.02.1900", nichts},
        {"29.02.2000", "2000-02-29"},
        {"31.04.1990", nichts},
        {"13.13.1990", nichts},
        {"12 03 1975", nichts},
        {"12.03.975", nichts},
        {"12.03 1975", nichts},
        {"12/3/", nichts},
        {"0.3.1975", nichts},
        {"morgen", nichts},
    };
    for (const auto& [ein, aus] : faelle) EXPECT_EQ(geb_parse(ein), aus) << ein;
    // No input at all counts as blank, not as an error.
    EXPECT_EQ(geb_parse(std::nullopt), "");
}

TEST(Geburtstage, Anzeige) {
    EXPECT_EQ(geb_anzeige("1975-03-12"), "12.03.1975");
    EXPECT_EQ(geb_anzeige("0000-03-12"), "12.03.");
    EXPECT_EQ(geb_anzeige(""), "");
    EXPECT_THROW(geb_anzeige("12.03.1975"), Fehler);
}

// A birthday today is still the next one. 29 February falls on the 28th in a common year, and the
// age is the difference of the years: 2026 - 1990 = 36.
TEST(Geburtstage, NaechsterGeburtstag) {
    using text::Date;
    struct Fall {
        std::string geb;
        Date heute, datum;
        // Empty when the birth year is unknown.
        std::optional<int> alter;
    };
    const std::vector<Fall> faelle{
        {"1975-03-12", {2025, 3, 12}, {2025, 3, 12}, 50},
        {"1975-03-12", {2025, 3, 13}, {2026, 3, 12}, 51},
        {"0000-03-12", {2025, 3, 13}, {2026, 3, 12}, std::nullopt},
        {"2000-02-29", {2025, 2, 20}, {2025, 2, 28}, 25},
        {"2000-02-29", {2027, 12, 1}, {2028, 2, 29}, 28},
        {"1990-01-03", {2025, 12, 28}, {2026, 1, 3}, 36},
    };
    for (const auto& f : faelle) {
        const auto n = naechster_geburtstag(f.geb, f.heute);
        EXPECT_EQ(n.datum, f.datum) << f.geb << " " << f.heute.iso();
        EXPECT_EQ(n.alter, f.alter) << f.geb << " " << f.heute.iso();
    }
    // Typed text has to go through geb_parse first.
    EXPECT_THROW(naechster_geburtstag("12.03.", Date{2025, 1, 1}), Fehler);
}
