// The plan data on small databases: block extension, following stays, the limits of the
// period, the house choice and the empty values.
#include <gtest/gtest.h>

#include <tuple>

#include "core/fehler.hpp"
#include "housekeeping/daten.hpp"
#include "tests/housekeeping/umgebung.hpp"

namespace {

using namespace hktest;
using housekeeping::Plan;

// Puts month and day into 2025. The parse result is dereferenced unchecked, so the argument must
// name a real day.
text::Date tag(const std::string& mm_dd) {
    return *text::Date::parse_iso("2025-" + mm_dd);
}

// Cuts the first five characters, so the expected texts do not show the year: a stay from
// 2024-06-01 to 2025-03-05 reads 06-01..03-05, and only its 277 nights reveal the span.
std::string kurz(const text::Date& d) {
    return d.iso().substr(5);
}

// One line per stay ("S Anna 03-01..03-10 9 L W N") and per cleaning
// ("R Anna 03-10 -> Ben 03-12"), each with its house.
std::string bild(const Plan& plan) {
    // The letters follow the nights in a fixed order: L for a stay that began before the period, W
    // for an arrival on the day another stay departs, N for the next arrival after the period and
    // A for an offer. A cleaning without a following stay ends in a dash.
    std::string out;
    for (const auto& h : plan) {
        for (const auto& a : h.aufenthalte)
            out += h.name + " S " + a.gast + " " + kurz(a.anreise) + ".." + kurz(a.abreise) + " " +
                   std::to_string(a.tage) + (a.laufend ? " L" : "") + (a.wechsel_an ? " W" : "") +
                   (a.naechster ? " N" : "") + (a.status == "angebot" ? " A" : "") + "\n";
        for (const auto& r : h.reinigung)
            out += h.name + " R " + r.gast + " " + kurz(r.datum) + " -> " +
                   (r.naechste ? r.naechster_gast + " " + kurz(*r.naechste) : "–") + "\n";
    }
    return out;
}

// One booking of a case. Days are written as MM-DD for 2025 or in full for other years. A block is
// an ordinary booking too, told apart by its guest name.
struct Stay {
    const char* wer;
    const char* an;
    const char* ab;
    const char* status = "bestaetigt";
};

struct Fall {
    // GoogleTest takes this as the suffix of the test name, so it must be unique and consist of
    // letters, digits or underscores.
    const char* name;
    std::vector<Stay> stays;
    // A stay departing on this very day still belongs to the plan, and its nights before the
    // period count: 02-20 to 03-05 gives 13 when the period starts on 03-05.
    const char* von;
    // The plan reaches on to the first arrival after this day. With 03-28 here and an arrival on
    // 04-05, a cleaning on 04-02 is listed; with no later arrival it is left out.
    const char* bis;
    // When true, offers count as stays, as following stays and as blocks that extend a stay. A
    // cancelled block does not act even then.
    bool angebote;
    const char* erwartet;
};

class Daten : public ::testing::TestWithParam<Fall> {};

TEST_P(Daten, Plan) {
    const Fall& f = GetParam();
    leeren();
    const int64_t h = haus("A");
    for (const Stay& s : f.stays) {
        const std::string an = std::string(s.an).size() == 5 ? "2025-" + std::string(s.an) : s.an;
        const std::string ab = std::string(s.ab).size() == 5 ? "2025-" + std::string(s.ab) : s.ab;
        buchung(h, gast(s.wer), an, ab, {{"status", s.status}});
    }
    const auto datum = [](const std::string& d) {
        return d.size() == 5 ? tag(d) : *text::Date::parse_iso(d);
    };
    // The empty house choice asks for all houses; the only one here is A, which starts each
    // expected line.
    EXPECT_EQ(bild(housekeeping::housekeeping_daten(datum(f.von), datum(f.bis), "", f.angebote)),
              f.erwartet);
}

// A block moves the departure of the stay it directly follows: Anna leaves on 03-08, the block
// runs from 03-08 to 03-10, so she is listed until 03-10 with 9 nights and the cleaning moves
// along. A block starting on 03-09 changes nothing. Blocks chain, which is why bookings from long
// before the period can matter. For Anna leaving on 03-10 the following stay is not Cora, who
// arrives on 03-09, but Ben on 08-01. Ben's own departure on 08-08 lies past the covered days, so
// his cleaning is not listed.
INSTANTIATE_TEST_SUITE_P(
    Faelle, Daten,
    ::testing::Values(
        Fall{"BlockVerlaengert",
             {{"Anna", "03-01", "03-08"},
              {"EIGEN gebruik", "03-08", "03-10"},
              {"Ben", "03-12", "03-20"}},
             "03-01",
             "03-31",
             false,
             "A S Anna 03-01..03-10 9\nA S Ben 03-12..03-20 8\n"
             "A R Anna 03-10 -> Ben 03-12\nA R Ben 03-20 -> –\n"},
        Fall{
            "BlockNichtAnschliessend",
            {{"Anna", "03-01", "03-08"}, {"Blocking", "03-09", "03-10"}, {"Ben", "03-12", "03-20"}},
            "03-01",
            "03-31",
            false,
            "A S Anna 03-01..03-08 7\nA S Ben 03-12..03-20 8\n"
            "A R Anna 03-08 -> Ben 03-12\nA R Ben 03-20 -> –\n"},
        Fall{"ZweiBloeckeHintereinander",
             {{"Anna", "03-01", "03-08"},
              {"Eigenblockierungx", "03-08", "03-10"},
              {"geblokkeerd", "03-10", "03-12"}},
             "03-01",
             "03-31",
             false,
             "A S Anna 03-01..03-12 11\nA R Anna 03-12 -> –\n"},
        // a block that is still an offer acts only when offers count
        Fall{"BlockAlsAngebotOhneAngebote",
             {{"Anna", "03-01", "03-08"}, {"Blokkering", "03-08", "03-10", "angebot"}},
             "03-01",
             "03-31",
             false,
             "A S Anna 03-01..03-08 7\nA R Anna 03-08 -> –\n"},
        Fall{"BlockAlsAngebotMitAngeboten",
             {{"Anna", "03-01", "03-08"}, {"Blokkering", "03-08", "03-10", "angebot"}},
             "03-01",
             "03-31",
             true,
             "A S Anna 03-01..03-10 9\nA R Anna 03-10 -> –\n"},
        Fall{"StornierteBlockiertNie",
             {{"Anna", "03-01", "03-08"}, {"Blocking", "03-08", "03-10", "storniert"}},
             "03-01",
             "03-31",
             true,
             "A S Anna 03-01..03-08 7\nA R Anna 03-08 -> –\n"},
        // the following stay skips an overlapping one and lies beyond the period
        Fall{"UeberschneidungUndFolgeImAugust",
             {{"Anna", "03-01", "03-10"}, {"Cora", "03-09", "03-11"}, {"Ben", "08-01", "08-08"}},
             "03-01",
             "03-20",
             false,
             "A S Anna 03-01..03-10 9\nA S Cora 03-09..03-11 2\nA S Ben 08-01..08-08 7 N\n"
             "A R Anna 03-10 -> Ben 08-01\nA R Cora 03-11 -> Ben 08-01\n"},
        // stays of long ago reach into the period: through a chain of blocks, as the
        // departure a changeover in the period follows, or as one long stay
        Fall{"AlteBlockketteReichtInsFenster",
             {{"Anna", "2024-01-01", "2024-01-08"},
              {"Blocking", "2024-01-08", "2024-01-15"},
              {"Blocking", "2024-01-15", "2024-01-22"},
              {"Blocking", "2024-01-22", "2024-01-29"},
              {"Blocking", "2024-01-29", "2024-02-05"},
              {"Blocking", "2024-02-05", "2024-02-12"},
              {"Blocking", "2024-02-12", "2024-02-19"},
              {"Blocking", "2024-02-19", "2024-02-26"},
              {"Blocking", "2024-02-26", "2024-03-04"}},
             "2024-03-01",
             "2024-03-31",
             false,
             "A S Anna 01-01..03-04 63 L\nA R Anna 03-04 -> –\n"},
        Fall{"WechselNachAlterAbreise",
             {{"Anna", "2024-01-01", "2024-01-08"},
              {"Blocking", "2024-01-08", "2024-01-15"},
              {"Blocking", "2024-01-15", "2024-01-22"},
              {"Blocking", "2024-01-22", "2024-01-29"},
              {"Blocking", "2024-01-29", "2024-02-05"},
              {"Ben", "2024-02-05", "2024-03-05"}},
             "2024-03-01",
             "2024-03-31",
             false,
             "A S Ben 02-05..03-05 29 L W\nA R Ben 03-05 -> –\n"},
        Fall{"LangerAufenthaltUeberDenAnfang",
             {{"Cora", "2023-01-01", "2023-01-08"}, {"Anna", "2024-06-01", "2025-03-05"}},
             "03-01",
             "03-20",
             false,
             "A S Anna 06-01..03-05 277 L\nA R Anna 03-05 -> –\n"},
        Fall{"GleicherTagWechsel",
             {{"Anna", "03-01", "03-10"}, {"Ben", "03-10", "03-15"}},
             "03-01",
             "03-31",
             false,
             "A S Anna 03-01..03-10 9\nA S Ben 03-10..03-15 5 W\n"
             "A R Anna 03-10 -> Ben 03-10\nA R Ben 03-15 -> –\n"},
        Fall{"AbreiseAmErstenTag",
             {{"Anna", "02-20", "03-05"}},
             "03-05",
             "03-20",
             false,
             "A S Anna 02-20..03-05 13 L\nA R Anna 03-05 -> –\n"},
        Fall{"NaechsterNachDemZeitraum",
             {{"Anna", "03-25", "04-02"}, {"Ben", "04-05", "04-09"}, {"Cora", "05-01", "05-03"}},
             "03-01",
             "03-28",
             false,
             "A S Anna 03-25..04-02 8\nA S Ben 04-05..04-09 4 N\nA R Anna 04-02 -> Ben 04-05\n"},
        Fall{"OhneAnreiseDanachKeineReinigung",
             {{"Anna", "03-25", "04-02"}},
             "03-01",
             "03-28",
             false,
             "A S Anna 03-25..04-02 8\n"},
        // zero nights on the first arrival after the period: a cleaning without a stay
        Fall{"NullNaechteAufDerGrenze",
             {{"Ben", "04-05", "04-09"}, {"Dora", "04-05", "04-05"}},
             "03-01",
             "03-28",
             false,
             "A S Ben 04-05..04-09 4 W N\nA R Dora 04-05 -> –\n"},
        Fall{"AngeboteNurMitFlag",
             {{"Anna", "03-01", "03-05"}, {"Ben", "03-07", "03-09", "angebot"}},
             "03-01",
             "03-31",
             false,
             "A S Anna 03-01..03-05 4\nA R Anna 03-05 -> –\n"},
        Fall{"AngeboteMitFlag",
             {{"Anna", "03-01", "03-05"}, {"Ben", "03-07", "03-09", "angebot"}},
             "03-01",
             "03-31",
             true,
             "A S Anna 03-01..03-05 4\nA S Ben 03-07..03-09 2 A\n"
             "A R Anna 03-05 -> Ben 03-07\nA R Ben 03-09 -> –\n"},
        Fall{"PortalnameAngezeigt",
             {{"Boeking 4711 door Jan de Vries", "03-01", "03-05"}},
             "03-01",
             "03-31",
             false,
             "A S Jan de Vries 03-01..03-05 4\nA R Jan de Vries 03-05 -> –\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Daten, HausWahl) {
    leeren();
    // A is created without a colour and shows up with #2563a8; B keeps the one it was given.
    const int64_t a = haus("A"), b = haus("B", "#123456");
    buchung(a, gast("Anna"), "2025-03-01", "2025-03-05");
    buchung(b, gast("Ben"), "2025-03-02", "2025-03-06");
    // Shows name, number of stays and colour in plan order, so one comparison checks which houses
    // were chosen, their order and their content.
    const auto namen = [&](const std::string& h) {
        std::string out;
        for (const auto& x : housekeeping::housekeeping_daten(tag("03-01"), tag("03-31"), h, false))
            out += x.name + "(" + std::to_string(x.aufenthalte.size()) + ")" + x.farbe + " ";
        return out;
    };
    const std::string beide = "A(1)#2563a8 B(1)#123456 ";
    // Text that is not purely digits, such as 2a or a 2 with a leading space, counts as no choice
    // and gives both houses. A number without a matching house gives an empty plan, even when it
    // is too long for 64 bits.
    for (const auto& [wahl, erwartet] :
         std::vector<std::pair<std::string, std::string>>{{"", beide},
                                                          {"abc", beide},
                                                          {"2a", beide},
                                                          {" 2", beide},
                                                          {std::to_string(b), "B(1)#123456 "},
                                                          {"99", ""},
                                                          {"99999999999999999999999", ""}})
        EXPECT_EQ(namen(wahl), erwartet) << wahl;
    // a house without stays in the period keeps its entry
    EXPECT_EQ(namen(std::to_string(a)).substr(0, 4), "A(1)");
    // No booking touches June, yet both houses stay in the plan with empty lists.
    const auto leer = housekeeping::housekeeping_daten(tag("06-01"), tag("06-30"), "", false);
    ASSERT_EQ(leer.size(), 2u);
    EXPECT_TRUE(leer[0].aufenthalte.empty() && leer[0].reinigung.empty());
}

TEST(Daten, WerteEinesAufenthalts) {
    leeren();
    const int64_t h = haus("A");
    // The null counts must come back as 0 and the null flight as an empty text. This stay has a
    // tagespauschale and is expected as langzeit; the second one has none and is not.
    const int64_t b1 =
        buchung(h, gast("Anna", "+49 170", "anna@example.org", "NL"), "2025-03-01", "2025-03-05",
                {{"erwachsene", nullptr},
                 {"kinder", nullptr},
                 {"tagespauschale", 12.5},
                 {"flug_an", "KL 123"},
                 {"zeit_an", "09:30"},
                 {"flug_ab", nullptr},
                 {"zeit_ab", "18:00"}});
    // Arrives on Anna's departure day, so it is the following stay of her cleaning and lends it 3
    // + 1 = 4 guests, the flight LH 9 and the time 7:05, which stays unpadded as stored.
    const int64_t b2 =
        buchung(h, gast("Ben"), "2025-03-05", "2025-03-07",
                {{"erwachsene", 3}, {"kinder", 1}, {"flug_an", "LH 9"}, {"zeit_an", "7:05"}});
    const auto p = housekeeping::housekeeping_daten(tag("03-01"), tag("03-31"), "", false);
    const auto& a = p.at(0).aufenthalte.at(0);
    EXPECT_EQ(std::tie(a.id, a.erw, a.kinder, a.langzeit),
              std::make_tuple(b1, int64_t{0}, int64_t{0}, true));
    EXPECT_EQ(a.telefon + "|" + a.email + "|" + a.land, "+49 170|anna@example.org|NL");
    // Joining with bars checks four fields at once and keeps an empty one visible: the missing
    // departure flight shows as two bars in a row.
    EXPECT_EQ(a.flug_an + "|" + a.zeit_an + "|" + a.flug_ab + "|" + a.zeit_ab,
              "KL 123|09:30||18:00");
    EXPECT_FALSE(p[0].aufenthalte.at(1).langzeit);
    const auto& r = p[0].reinigung.at(0);
    EXPECT_EQ(r.bid, b1);
    EXPECT_EQ(r.gaeste, 0);
    EXPECT_EQ(r.folge_id, b2);
    EXPECT_EQ(r.naechste_gaeste, 4);
    EXPECT_EQ(r.zeit_ab + "|" + r.naechster_flug + "|" + r.naechste_zeit, "18:00|LH 9|7:05");
    const auto& letzte = p[0].reinigung.at(1);
    // Nothing follows Ben, so date and id are unset. The three texts joined below are empty
    // together only if each of them is.
    EXPECT_FALSE(letzte.naechste || letzte.folge_id);
    EXPECT_EQ(letzte.naechster_gast + letzte.naechster_flug + letzte.naechste_zeit, "");
    EXPECT_EQ(letzte.naechste_gaeste, 0);
}

TEST(Daten, UngueltigesDatumErreichtDenAufrufer) {
    leeren();
    // February 30 does not exist, but the test writes it as plain text. Reading it for the plan
    // throws Fehler instead of silently dropping the stay.
    buchung(haus("A"), gast("Anna"), "2025-02-30", "2025-03-05");
    const int64_t b = haus("B");
    buchung(b, gast("Ben"), "2025-03-01", "2025-03-05");
    // Without a house choice the plan includes A and meets the bad date; choosing B alone still
    // gives its one stay.
    EXPECT_THROW(housekeeping::housekeeping_daten(tag("03-01"), tag("03-31"), "", false), Fehler);
    // a plan of another house is not concerned
    EXPECT_EQ(housekeeping::housekeeping_daten(tag("03-01"), tag("03-31"), std::to_string(b), false)
                  .at(0)
                  .aufenthalte.size(),
              1u);
}

}  // namespace
