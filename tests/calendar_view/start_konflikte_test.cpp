// The start page's overlap check in one pass per house finds exactly what the single check
// per confirmed stay finds.
#include <gtest/gtest.h>

#include <algorithm>

#include "bookings/konflikte.hpp"
#include "calendar_view/start.hpp"
#include "tests/calendar_view/umgebung.hpp"

using namespace kalendertest;

namespace {

// The single check for every confirmed stay from today on, as the page's lines.
std::vector<std::string> einzeln(const std::string& heute) {
    // Passing the stay's own id as the last argument keeps it from being reported against itself:
    // "aneinander" expects no line at all from two stays.
    std::vector<std::string> out;
    for (const auto& b :
         kern::q("SELECT b.*, g.name AS gast, h.name AS haus FROM bookings b "
                 "JOIN guests g ON g.id=b.guest_id JOIN houses h ON h.id=b.house_id "
                 "WHERE b.status='bestaetigt' AND b.abreise>=?",
                 {heute}))
        for (const auto& t : buchungen::find_conflicts(b["house_id"].as_int(), b["anreise"].str(),
                                                       b["abreise"].str(), b["id"].as_int()))
            out.push_back(b["haus"].str() + ": Buchung #" + b["id"].str() + " (" + b["gast"].str() +
                          ") überschneidet " + t);
    // The query has no fixed order, so both sides are sorted and the comparison covers which lines
    // there are and how often, not their order.
    std::sort(out.begin(), out.end());
    return out;
}

// A period runs from `an` up to but not including `ab`, so one ending on the day another begins
// doesn't overlap it.
struct Zeitraum {
    int haus;  // 0 or 1
    const char* an;
    const char* ab;
    const char* status;  // "sperre" for a blocked period
};

// `zeilen` counts reported lines, not overlapping pairs: two confirmed stays that overlap give two
// lines, one from each side.
struct Fall {
    const char* name;
    std::vector<Zeitraum> zeitraeume;
    size_t zeilen;
};

class StartKonflikte : public ::testing::TestWithParam<Fall> {};

// Comparing with the single check alone would pass if both went wrong in the same way, so the
// hand-counted number of lines is checked as well.
TEST_P(StartKonflikte, WieDieEinzelneProbe) {
    leeren();
    // The pinned day, the date given to `konflikte` and the text given to `einzeln` must name the
    // same day.
    testhilfe::Heute heute(2026, 6, 15);
    const int64_t haeuser[] = {haus("Seeblick"), haus("Düne")};
    const int64_t g = gast("Anna");
    for (const Zeitraum& z : GetParam().zeitraeume) {
        // `status` is a plain char pointer; the string_view makes this compare the text and not
        // the addresses.
        if (std::string_view(z.status) == "sperre")
            sperre(haeuser[z.haus], z.an, z.ab, "Eigen");
        else
            buchung(haeuser[z.haus], g, z.an, z.ab, z.status);
    }
    std::vector<std::string> zeilen = kalender::konflikte(text::Date{2026, 6, 15});
    std::sort(zeilen.begin(), zeilen.end());
    EXPECT_EQ(zeilen, einzeln("2026-06-15"));
    EXPECT_EQ(zeilen.size(), GetParam().zeilen);
}

const char* B = "bestaetigt";
const char* A = "angebot";
const char* S = "storniert";
const char* SP = "sperre";

// In "langer_ueber_vielen" the long stay meets two confirmed stays and one offer, three lines, and
// the two confirmed ones each report it back, which makes five; the offer reports nothing and the
// stay from 1 August only touches. In "abreise_heute_mit_vergangener" the stay leaving today is
// still checked and meets the one that left on the 12th, which isn't checked itself, so one line.
// A stay without a night counts strictly inside another but not on its first day.
INSTANTIATE_TEST_SUITE_P(
    Faelle, StartKonflikte,
    ::testing::Values(
        Fall{"aneinander",
             {{0, "2026-07-01", "2026-07-05", B}, {0, "2026-07-05", "2026-07-09", B}},
             0},
        Fall{"gleiche_tage",
             {{0, "2026-07-01", "2026-07-05", B}, {0, "2026-07-01", "2026-07-05", B}},
             2},
        Fall{"darin", {{0, "2026-07-01", "2026-07-20", B}, {0, "2026-07-05", "2026-07-06", B}}, 2},
        Fall{"langer_ueber_vielen",
             {{0, "2026-07-01", "2026-08-01", B},
              {0, "2026-07-02", "2026-07-04", B},
              {0, "2026-07-04", "2026-07-09", A},
              {0, "2026-07-09", "2026-07-31", B},
              {0, "2026-08-01", "2026-08-03", B}},
             5},
        Fall{"angebot_meldet_nicht",
             {{0, "2026-07-01", "2026-07-05", B}, {0, "2026-07-03", "2026-07-08", A}},
             1},
        Fall{"storniert_zaehlt_nicht",
             {{0, "2026-07-01", "2026-07-05", B}, {0, "2026-07-03", "2026-07-08", S}},
             0},
        Fall{"anderes_haus",
             {{0, "2026-07-01", "2026-07-05", B}, {1, "2026-07-01", "2026-07-05", B}},
             0},
        Fall{"sperre_darin_und_angrenzend",
             {{0, "2026-07-01", "2026-07-05", B},
              {0, "2026-07-02", "2026-07-03", SP},
              {0, "2026-06-28", "2026-07-01", SP},
              {0, "2026-07-05", "2026-07-07", SP}},
             1},
        Fall{"sperren_ueberlappen_sich",
             {{0, "2026-07-01", "2026-07-09", SP}, {0, "2026-07-02", "2026-07-04", SP}},
             0},
        Fall{"abreise_heute_mit_vergangener",
             {{0, "2026-06-10", "2026-06-15", B},
              {0, "2026-06-01", "2026-06-12", B},
              {0, "2026-06-01", "2026-06-14", S}},
             1},
        Fall{"ohne_nacht_in_einem_aufenthalt",
             {{0, "2026-07-01", "2026-07-09", B}, {0, "2026-07-04", "2026-07-04", B}},
             2},
        Fall{"ohne_nacht_am_rand",
             {{0, "2026-07-01", "2026-07-09", B}, {0, "2026-07-01", "2026-07-01", B}},
             0}),
    [](const ::testing::TestParamInfo<Fall>& i) { return std::string(i.param.name); });

}  // namespace
