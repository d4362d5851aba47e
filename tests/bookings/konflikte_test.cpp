// The overlap check against stays and blocked periods of a house.
#include <gtest/gtest.h>

#include "bookings/konflikte.hpp"
#include "tests/bookings/umgebung.hpp"

using namespace buchungstest;

// One house with stays of different states and three blocked periods, queried with many date
// ranges. The expected lists fix the wording and order of the texts as well as the hits.
TEST(Konflikte, Randfaelle) {
    leeren();
    const int64_t h = haus("Seeblick"), anderes = haus("Dünenhaus");
    const int64_t anna = gast("Anna Schulz"), jan = gast("Jan de Vries");
    const int64_t b = buchung(h, anna, "2026-08-01", "2026-08-08");
    buchung(h, jan, "2026-08-20", "2026-08-25", "storniert");
    const int64_t angebot = buchung(h, jan, "2026-09-01", "2026-09-05", "angebot");
    // An unknown status still occupies the house; the cancelled stay above does not.
    const int64_t eigen = buchung(h, jan, "2026-09-10", "2026-09-12", "x");
    // Fills August in the other house. If the check ignored the house, the cases around Anna's
    // stay would report this one too.
    buchung(anderes, anna, "2026-08-01", "2026-08-31");
    // Points to a guest that does not exist.
    const int64_t ohne_gast = buchung(h, 9999, "2026-10-01", "2026-10-05");
    // The three periods overlap one another and carry a NULL, an empty and a real name. The first
    // two are worded alike, with a space before the bracket.
    sperre(h, "2026-11-01", "2026-11-04", nullptr);
    sperre(h, "2026-11-03", "2026-11-06", "");
    sperre(h, "2026-11-05", "2026-11-08", "Eigentümer");
    const auto id = [](int64_t x) { return std::to_string(x); };

    // `ohne` is the booking to leave out, and an empty optional leaves out none.
    struct Fall {
        std::string an, ab;
        std::optional<long long> ohne;
        std::vector<std::string> erwartet;
    };
    const std::string anna_text = "Buchung #" + id(b) + " (Anna Schulz, 01.08.2026–08.08.2026)";
    // Two ranges collide when each begins before the other ends. 7 to 8 August meets 1 to 8 August
    // because 7 is before 8 and 1 is before 8; from 8 to 15 August the first condition fails.
    // Leaving out a booking has no effect on blocked periods, as the case of 5 November shows.
    const std::vector<Fall> faelle{
        {"2026-08-08", "2026-08-15", {}, {}},           // departure day is free
        {"2026-07-25", "2026-08-01", {}, {}},           // ends on the arrival day
        {"2026-08-03", "2026-08-05", {}, {anna_text}},  // inside
        {"2026-07-30", "2026-08-10", {}, {anna_text}},  // around
        {"2026-08-07", "2026-08-08", {}, {anna_text}},  // one shared night
        {"2026-08-03", "2026-08-05", b, {}},            // the booking being changed
        {"2026-08-03", "2026-08-05", 0, {anna_text}},   // 0 leaves nothing out
        {"2026-08-21", "2026-08-23", {}, {}},           // cancelled
        {"2026-09-02",
         "2026-09-03",
         {},
         {"Buchung #" + id(angebot) + " (Jan de Vries, 01.09.2026–05.09.2026)"}},
        {"2026-09-11",
         "2026-09-12",
         {},
         {"Buchung #" + id(eigen) + " (Jan de Vries, 10.09.2026–12.09.2026)"}},
        {"2026-10-02", "2026-10-03", {}, {}},  // guest row gone
        {"2026-11-02", "2026-11-03", {}, {"Micazu-Sperrzeit (01.11.2026–04.11.2026 )"}},
        {"2026-11-05",
         "2026-11-06",
         ohne_gast,
         {"Micazu-Sperrzeit (03.11.2026–06.11.2026 )",
          "Micazu-Sperrzeit (05.11.2026–08.11.2026 Eigentümer)"}},
        {"2027-01-01", "2027-01-02", {}, {}},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(buchungen::find_conflicts(h, f.an, f.ab, f.ohne), f.erwartet)
            << f.an << "–" << f.ab;
}

// Rows are inserted with a blocked period first, so the result cannot simply follow the order of
// insertion across both tables.
TEST(Konflikte, BuchungVorSperrzeitUndNurEigenesHaus) {
    leeren();
    const int64_t h = haus("Seeblick"), anderes = haus("Dünenhaus");
    const int64_t g = gast("Eva Ek");
    sperre(h, "2026-05-01", "2026-05-10", "Portal");
    sperre(anderes, "2026-05-01", "2026-05-10", "fremd");
    const int64_t b = buchung(h, g, "2026-05-03", "2026-05-06");
    sperre(h, "2026-05-02", "2026-05-04", "zweite");
    // With the only booking left out, just the two blocked periods of this house remain, earliest
    // first; the one named "fremd" belongs to the other house.
    const auto texte = buchungen::find_conflicts(h, "2026-05-01", "2026-05-31", b);
    EXPECT_EQ(texte, (std::vector<std::string>{"Micazu-Sperrzeit (01.05.2026–10.05.2026 Portal)",
                                               "Micazu-Sperrzeit (02.05.2026–04.05.2026 zweite)"}));
    // Without the last argument nothing is left out, so the booking joins the two periods.
    const auto alle = buchungen::find_conflicts(h, "2026-05-01", "2026-05-31");
    ASSERT_EQ(alle.size(), 3u);
    // The booking leads although its dates start after both blocked periods.
    EXPECT_EQ(alle[0].rfind("Buchung #", 0), 0u);
}
