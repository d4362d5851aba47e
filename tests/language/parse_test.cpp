/*
 * Pins down which typed or stored values the i18n parsers accept and what they return for the
 * rest. Most tests run a table of inputs through one function; an unreadable number gives an empty
 * optional, an unreadable date throws Fehler. Only the Buchungsjahre tests need state: a database
 * in a temporary folder and a fixed clock, both prepared before each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/fehler.hpp"
#include "core/pfade.hpp"
#include "language/parse.hpp"
#include "lib/platform/clock.hpp"

using i18n::Wert;

namespace {

// The year needs four digits, month and day take one or two: "2025-1-5" passes, "25-01-05" and
// "2025-001-05" do not. The day must exist in the calendar, and neither a leading blank nor a time
// of day is tolerated.
TEST(Datum, StrengesIsoFormat) {
    EXPECT_EQ(i18n::pdate("2025-1-5"), (text::Date{2025, 1, 5}));
    EXPECT_EQ(i18n::pdate(std::string("2024-02-29")), (text::Date{2024, 2, 29}));
    for (const char* falsch :
         {"", "2025-02-30", "2023-02-29", "2025-01-05 10:00", "05.01.2025", "2025-13-01",
          "2025-001-05", "25-01-05", "2025-01-", " 2025-01-05", "0000-01-01"})
        EXPECT_THROW(i18n::pdate(falsch), Fehler) << falsch;
    EXPECT_THROW(i18n::pdate(sql::Value()), Fehler);
}

// The result is departure minus arrival and keeps its sign, so swapped dates give -7. From
// 2024-12-30 to 2025-03-01 it is 2 + 31 + 28 = 61.
TEST(Datum, NaechteAusBuchungszeile) {
    auto zeile = [](sql::Value an, sql::Value ab) {
        sql::Row r;
        r.set("anreise", std::move(an));
        r.set("abreise", std::move(ab));
        return r;
    };
    EXPECT_EQ(i18n::nights(zeile("2025-07-01", "2025-07-08")), 7);
    EXPECT_EQ(i18n::nights(zeile("2025-07-01", "2025-07-01")), 0);
    EXPECT_EQ(i18n::nights(zeile("2025-07-08", "2025-07-01")), -7);
    EXPECT_EQ(i18n::nights(zeile("2024-12-30", "2025-03-01")), 61);
    EXPECT_THROW(i18n::nights(zeile("2025-07-01", sql::Value())), Fehler);
}

TEST(Zahl, FnumMitKommaOderPunkt) {
    struct Fall {
        Wert wert;
        std::optional<double> zahl;
    };
    // One comma or one point is the decimal sign, so "1.234" is 1.234 here but 1234 in
    // betrag_zahl. Overflow, infinity and nan count as no number. The literal with "8,5" is split
    // because the hex escape \xA0 would otherwise swallow the 8.
    const std::vector<Fall> faelle = {
        {"12,5", 12.5},
        {"12.5", 12.5},
        {"  7,25 ", 7.25},
        {"1.234", 1.234},
        {"1.234,5", {}},
        {"", {}},
        {"   ", {}},
        {"abc", {}},
        {Wert(), {}},
        {0, {}},
        {"-3", -3.0},
        {"+4,", 4.0},
        {",5", 0.5},
        {"1e3", 1000.0},
        {"1e999", {}},
        {"inf", {}},
        {"nan", {}},
        {"1_000", {}},
        {"\xC2\xA0"
         "8,5\xC2\xA0",
         8.5},
        {"\xD9\xA1\xD9\xA2,5", 12.5},  // Arabic-Indic digits
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.wert.str());
        EXPECT_EQ(i18n::fnum(f.wert), f.zahl);
        EXPECT_EQ(i18n::fnum(f.wert, -1.0), f.zahl.value_or(-1.0));
    }
    // A number other than 0 is refused with an exception, whereas the 0 in the table above counts
    // as empty.
    EXPECT_THROW(i18n::fnum(Wert(3.5)), Fehler);
}

TEST(Zahl, BetragInDeutscherSchreibweise) {
    struct Fall {
        Wert wert;
        std::optional<double> zahl;
    };
    // Points before groups of three digits separate thousands: "0.500" is 500, "1.5" stays 1.5.
    // With a minus sign and no comma the point is decimal, so "-1.234" is -1.234. A plain blank
    // between digits is dropped, a no-break space makes the text unreadable.
    const std::vector<Fall> faelle = {
        {"1.234,56 €", 1234.56},
        {"1 234,56", 1234.56},
        {"1.234", 1234.0},
        {"12.345.678", 12345678.0},
        {"0.500", 500.0},
        {"1.5", 1.5},
        {"12,5", 12.5},
        {"-1.234,56", -1234.56},
        {"-1.234", -1.234},
        {"1,234.56", 1234.56},
        {"1.234.5", {}},
        {"", {}},
        {"€", {}},
        {"abc", {}},
        {Wert(), {}},
        {"€ 99", 99.0},
        {"1.234,", 1234.0},
        {"1\xC2\xA0"
         "234",
         {}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.wert.str());
        EXPECT_EQ(i18n::betrag_zahl(f.wert), f.zahl);
    }
}

TEST(Json, LesenMitLeeremObjektAlsErsatz) {
    EXPECT_EQ(i18n::fromjson(""), nlohmann::ordered_json::object());
    EXPECT_EQ(i18n::fromjson("{kaputt"), nlohmann::ordered_json::object());
    EXPECT_EQ(i18n::fromjson(Wert()), nlohmann::ordered_json::object());
    EXPECT_EQ(i18n::fromjson(5), nlohmann::ordered_json::object());
    // The empty object replaces only what cannot be read; a valid JSON null stays null, so callers
    // must expect it.
    EXPECT_TRUE(i18n::fromjson("null").is_null());
    EXPECT_EQ(i18n::fromjson(R"({"b":1,"a":[2,"x"]})").dump(), R"({"b":1,"a":[2,"x"]})");
}

class Buchungsjahre : public ::testing::Test {
  protected:
    void SetUp() override {
        ordner = std::filesystem::temp_directory_path() /
                 ("tavelund-jahre-" + std::to_string(::getpid()));
        std::filesystem::create_directories(ordner);
        kern::DB = ordner / "buchungen.db";
        // The table is created without IF NOT EXISTS, so an old file has to go first.
        std::filesystem::remove(kern::DB);
        auto con = sql::Connection::open(kern::DB);
        con.script(
            "CREATE TABLE bookings (id INTEGER PRIMARY KEY, anreise TEXT, abreise TEXT, status "
            "TEXT)");
        // At noon UTC the year is 2026 in every time zone.
        platform::set_fixed_now(
            std::chrono::system_clock::from_time_t(1767268800));  // 2026-01-01 12:00 UTC
    }
    void TearDown() override {
        // The fixed time is process-wide and would otherwise reach later tests.
        platform::set_fixed_now(std::nullopt);
        std::filesystem::remove_all(ordner);
    }
    // The bookings are stored as cancelled, so the tests also show that cancelled ones count for
    // the years.
    void buchung(const char* an, const char* ab) {
        auto con = sql::Connection::open(kern::DB);
        con.execute("INSERT INTO bookings (anreise, abreise, status) VALUES (?, ?, 'storniert')",
                    {an, ab});
        con.commit();
    }
    std::filesystem::path ordner;
};

TEST_F(Buchungsjahre, VonNeuestemBisAeltestem) {
    EXPECT_EQ(i18n::buchungsjahre(), (std::vector<int>{2026}));
    buchung("2023-05-01", "2023-05-08");
    buchung("2025-12-28", "2026-01-02");
    // The list has no gaps: 2024 appears although no booking touches it.
    EXPECT_EQ(i18n::buchungsjahre(), (std::vector<int>{2026, 2025, 2024, 2023}));
}

// The range starts at the earliest arrival, so the current year 2026 is missing when that arrival
// lies later.
TEST_F(Buchungsjahre, AlleBuchungenInDerZukunft) {
    buchung("2028-05-01", "2029-01-03");
    EXPECT_EQ(i18n::buchungsjahre(), (std::vector<int>{2029, 2028}));
}

}  // namespace
