// The mail form's edits on a plan built by hand: ticks, names, counts, notes, and the next
// guest of the cleaning before an edited stay.
#include <gtest/gtest.h>

#include "housekeeping/bearbeiten.hpp"

namespace {

using namespace housekeeping;

text::Date tag(int d) {
    return {2025, 3, d};
}

// A departs on the day B arrives; B's cleaning has no following stay.
Plan zwei_stays() {
    Aufenthalt a;
    a.id = 12;
    a.gast = "Anna";
    a.erw = 2;
    a.anreise = tag(1);
    a.abreise = tag(10);
    // The copy carries over the fields not assigned below, so whatever should differ from Anna's
    // stay must be set here.
    Aufenthalt b = a;
    b.id = 13;
    b.gast = "Ben";
    b.erw = 1;
    b.anreise = tag(10);
    b.abreise = tag(15);
    Reinigung ra;
    ra.bid = 12;
    ra.datum = tag(10);
    ra.gast = "Anna";
    ra.gaeste = 2;
    ra.naechste = tag(10);
    // Ties this cleaning to stay 13, whose name and count are repeated in the next two fields; an
    // edit of stay 13 has to reach these copies as well.
    ra.folge_id = 13;
    ra.naechster_gast = "Ben";
    ra.naechste_gaeste = 1;
    Reinigung rb;
    rb.bid = 13;
    rb.datum = tag(15);
    rb.gast = "Ben";
    rb.gaeste = 1;
    // a cleaning whose stay is not listed (zero nights on the last covered day)
    Reinigung rz;
    rz.bid = 99;
    rz.datum = tag(20);
    rz.gast = "Zoe";
    return {HausPlan{"A", "#2563a8", {a, b}, {ra, rb, rz}}};
}

web::MultiDict form(std::vector<std::pair<std::string, std::string>> f) {
    return web::MultiDict(std::move(f));
}

// One line per stay (id, guest, adults+children, extra) and per cleaning (id, guest, count, next
// guest and count, extra). Dates are not shown, so comparisons of this text do not cover them.
// Without a next guest the name is empty, which leaves two spaces before the 0.
std::string bild(const Plan& p) {
    std::string out;
    for (const auto& h : p) {
        for (const auto& a : h.aufenthalte)
            out += "S " + std::to_string(a.id) + " " + a.gast + " " + std::to_string(a.erw) + "+" +
                   std::to_string(a.kinder) + " [" + a.extra + "]\n";
        for (const auto& r : h.reinigung)
            out += "R " + std::to_string(r.bid) + " " + r.gast + " " + std::to_string(r.gaeste) +
                   " -> " + r.naechster_gast + " " + std::to_string(r.naechste_gaeste) + " [" +
                   r.extra + "]\n";
    }
    return out;
}

const std::string UNBEARBEITET =
    "S 12 Anna 2+0 []\nS 13 Ben 1+0 []\nR 12 Anna 2 -> Ben 1 []\nR 13 Ben 1 ->  0 []\n"
    "R 99 Zoe 0 ->  0 []\n";

TEST(Bearbeiten, NurMitBearbeitetEins) {
    // Only the exact text 1 switches editing on; even a 1 with a leading space leaves the plan
    // alone, as does the missing field below.
    for (const std::string wert : {"", "0", "true", " 1"})
        EXPECT_EQ(bild(hk_bearbeiten(zwei_stays(), form({{"bearbeitet", wert}, {"gast_12", "X"}}))),
                  UNBEARBEITET)
            << wert;
    EXPECT_EQ(bild(hk_bearbeiten(zwei_stays(), form({{"gast_12", "X"}}))), UNBEARBEITET);
}

TEST(Bearbeiten, OhneHakenBleibtNurDieUngelisteteReinigung) {
    // 012 does not tick stay 12, so ticks are not matched by numeric value. Both stays go, and
    // their cleanings with them; cleaning 99 has no listed stay that could be unticked and
    // remains.
    const Plan p = hk_bearbeiten(zwei_stays(), form({{"bearbeitet", "1"}, {"dabei", "012"}}));
    EXPECT_EQ(bild(p), "R 99 Zoe 0 ->  0 []\n");
    // The house keeps its entry even with no stays left.
    EXPECT_EQ(p.at(0).name, "A");
}

TEST(Bearbeiten, NameUndZahlDesNaechstenGastes) {
    const Plan ein = zwei_stays();
    // The new name is trimmed, and 3 + 1 = 4 guests appear both in stay 13's own cleaning and as
    // the next count in Anna's. The blank name for 12 keeps Anna, while her note keeps its spaces
    // and line break.
    const Plan p = hk_bearbeiten(ein, form({{"bearbeitet", "1"},
                                            {"dabei", "12"},
                                            {"dabei", "13"},
                                            {"gast_13", "  Bernd  "},
                                            {"erw_13", "3"},
                                            {"kinder_13", "1"},
                                            {"gast_12", "   "},
                                            {"extra_12", " Hund \n dabei "},
                                            {"rextra_12", "Betten"}}));
    EXPECT_EQ(bild(p),
              "S 12 Anna 2+0 [ Hund \n dabei ]\nS 13 Bernd 3+1 []\n"
              "R 12 Anna 2 -> Bernd 4 [Betten]\nR 13 Bernd 4 ->  0 []\nR 99 Zoe 0 ->  0 []\n");
    EXPECT_EQ(bild(ein), UNBEARBEITET);  // the input stays as it was
}

TEST(Bearbeiten, LangerNameUndGrosseZahlen) {
    // Adults are capped at 30 before the children are added, giving 30 + 1 = 31; adding 1 to the
    // largest signed 64-bit number would overflow.
    const Plan p = hk_bearbeiten(zwei_stays(), form({{"bearbeitet", "1"},
                                                     {"dabei", "12"},
                                                     {"dabei", "13"},
                                                     {"gast_13", " Bernadette Sommerfeld "},
                                                     {"erw_13", "9223372036854775807"},
                                                     {"kinder_13", "1"}}));
    EXPECT_EQ(bild(p),
              "S 12 Anna 2+0 []\nS 13 Bernadette Sommerfeld 30+1 []\n"
              "R 12 Anna 2 -> Bernadette Sommerfeld 31 []\n"
              "R 13 Bernadette Sommerfeld 31 ->  0 []\nR 99 Zoe 0 ->  0 []\n");
}

TEST(Bearbeiten, AbgewaehlterFolgegastBleibtUnbearbeitetGenannt) {
    // Stay 13 is not ticked, so its posted name and count are ignored: Anna's cleaning still names
    // Ben with 1 guest, although his own lines are gone.
    const Plan p = hk_bearbeiten(
        zwei_stays(),
        form({{"bearbeitet", "1"}, {"dabei", "12"}, {"gast_13", "Bernd"}, {"erw_13", "3"}}));
    EXPECT_EQ(bild(p), "S 12 Anna 2+0 []\nR 12 Anna 2 -> Ben 1 []\nR 99 Zoe 0 ->  0 []\n");
}

TEST(Bearbeiten, Zaehlregel) {
    // Spaces around the digits are trimmed, leading zeros are accepted and values above 30 become
    // 30. Empty text, a sign, a fraction, a word, a non-ASCII digit or a number beyond 64 bits
    // keeps the plan's 2 adults.
    for (const auto& [eingabe, erwartet] :
         std::vector<std::pair<std::string, int64_t>>{{"3", 3},
                                                      {" 4 ", 4},
                                                      {"007", 7},
                                                      {"", 2},
                                                      {"-1", 2},
                                                      {"+1", 2},
                                                      {"2.5", 2},
                                                      {"zwei", 2},
                                                      {"٣", 2},
                                                      {"99999999999999999999", 2},
                                                      {" 3                    ", 3},
                                                      {"31", 30},
                                                      {"9223372036854775807", 30}}) {
        const Plan p = hk_bearbeiten(
            zwei_stays(), form({{"bearbeitet", "1"}, {"dabei", "12"}, {"erw_12", eingabe}}));
        EXPECT_EQ(p.at(0).aufenthalte.at(0).erw, erwartet) << "„" << eingabe << "“";
    }
}

}  // namespace
