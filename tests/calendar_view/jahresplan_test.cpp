// The year plan of a house: half days, titles, ranks, counts, quotas and free gaps.
#include <gtest/gtest.h>

#include "calendar_view/jahresplan.hpp"
#include "tests/calendar_view/umgebung.hpp"

using namespace kalendertest;
using json = nlohmann::ordered_json;

namespace {

text::Date d(const char* iso) {
    // The parse result is dereferenced unchecked, so callers must pass a valid ISO date.
    return *text::Date::parse_iso(iso);
}

sql::Row haus_zeile(int64_t id) {
    return *kern::q1("SELECT * FROM houses WHERE id=?", {id});
}

// Takes month and day counted from 1, while the arrays count from 0. The result refers into the
// plan, which must outlive it, and is null for a day that the month does not have.
const json& zelle(const json& plan, int monat, int tag) {
    return plan["monate"][static_cast<size_t>(monat - 1)]["zellen"][static_cast<size_t>(tag - 1)];
}

// The end is the first day after the gap, so the nights are the plain difference: 20 to 31
// December gives 11.
json luecke(const char* von, const char* bis, long n) {
    return {{"von", von}, {"bis", bis}, {"naechte", n}};
}

}  // namespace

TEST(Jahresplan, HalbtageTitelUndRaenge) {
    leeren();
    const int64_t h = haus("Seeblick");
    const auto g = [](const char* n) { return gast(n); };
    // Only the morning of 1 January reaches into 2026; this stay adds no night to the year.
    const int64_t anna = buchung(h, g("Anna"), "2025-12-30", "2026-01-01");
    const int64_t bert = buchung(h, g("Bert"), "2026-03-07", "2026-03-14");
    const int64_t cleo = buchung(h, g("Cleo"), "2026-03-14", "2026-03-20");
    // Dora's offer holds the nights of 1 to 4 April and Emil's confirmed stay those of 3 to 7
    // April. The two shared nights go to the confirmed stay.
    const int64_t dora = buchung(h, g("Dora"), "2026-04-01", "2026-04-05", "angebot");
    const int64_t emil = buchung(h, g("Emil"), "2026-04-03", "2026-04-08");
    const int64_t fritz = buchung(h, g("Fritz"), "2026-05-04", "2026-05-06", "angebot");
    sperre(h, "2026-05-10", "2026-05-15", "Eigen");
    const int64_t gina = buchung(h, g("Gina"), "2026-05-12", "2026-05-14", "angebot");
    sperre(h, "2026-05-20", "2026-05-22");
    sperre(h, "2026-05-22", "2026-05-25", "X");
    buchung(h, g("Hugo"), "2026-06-01", "2026-06-16");
    buchung(h, g("Ida"), "2026-07-10", "2026-07-11");
    const int64_t jan = buchung(h, g("Jan"), "2026-08-01", "2026-08-04", "x");  // stored as sent
    sperre(h, "2026-08-02", "2026-08-06", "Y");
    // Runs into 2027, so only the night of 31 December counts for this plan.
    const int64_t kai = buchung(h, g("Kai"), "2026-12-31", "2027-01-03");

    const json p = kalender::to_json(kalender::jahresplan(haus_zeile(h), 2026, d("2026-12-20")));
    struct Fall {
        int m, t;
        std::string titel;
        json ziel;
    };
    // The title compares the two halves of a day: the same occupant gives just the name, a change
    // gives "Abreise" and "Anreise", and an empty afternoon after a departure gives "danach frei".
    // The target is the afternoon's booking, or the morning's if the afternoon has none; a blocked
    // period has no target. "(Angebot)" likewise follows the afternoon and falls back to the
    // morning only when the afternoon is free, so 3 April goes without it although Dora's offer
    // ends there.
    const std::vector<Fall> faelle{
        {1, 1, "Do 01.01.2026: Abreise Anna · danach frei", anna},
        {3, 14, "Sa 14.03.2026: Abreise Bert · Anreise Cleo", cleo},
        {3, 15, "So 15.03.2026: Cleo", cleo},
        {4, 2, "Do 02.04.2026: Dora · (Angebot)", dora},
        {4, 3, "Fr 03.04.2026: Abreise Dora · Anreise Emil", emil},
        {4, 5, "So 05.04.2026: Emil", emil},  // the offer's last night went to the stay
        {4, 8, "Mi 08.04.2026: Abreise Emil · danach frei", emil},
        {5, 6, "Mi 06.05.2026: Abreise Fritz · danach frei · (Angebot)", fritz},
        {5, 11, "Mo 11.05.2026: Sperrzeit: Eigen", nullptr},
        {5, 12, "Di 12.05.2026: Abreise Sperrzeit: Eigen · Anreise Gina · (Angebot)", gina},
        {5, 14, "Do 14.05.2026: Abreise Gina · Anreise Sperrzeit: Eigen", gina},
        {5, 22, "Fr 22.05.2026: Abreise Sperrzeit · Anreise Sperrzeit: X", nullptr},
        {8, 1, "Sa 01.08.2026: Anreise Jan", jan},
        {8, 4, "Di 04.08.2026: Abreise Jan · Anreise Sperrzeit: Y", jan},
        {12, 31, "Do 31.12.2026: Anreise Kai", kai},
        {12, 30, "Mi 30.12.2026: frei", nullptr},
    };
    for (const auto& f : faelle) {
        const json& c = zelle(p, f.m, f.t);
        EXPECT_EQ(c["titel"], f.titel);
        EXPECT_EQ(c["ziel"], f.ziel) << f.titel;
    }
    const json& wechsel = zelle(p, 3, 14);
    // The morning belongs to the night before and the afternoon to the night that begins, which
    // lets Bert leave and Cleo arrive on one day without a conflict.
    EXPECT_EQ(wechsel["vm"], json({{"kind", "b-bestaetigt"}, {"id", bert}, {"text", "Bert"}}));
    EXPECT_EQ(wechsel["nm"]["id"], cleo);
    EXPECT_EQ(wechsel["we"], true);
    EXPECT_EQ(wechsel["frei"], false);
    EXPECT_EQ(zelle(p, 1, 1)["vm"]["text"], "Anna");
    EXPECT_EQ(zelle(p, 1, 1)["nm"], nullptr);
    // A day is free when its afternoon is, even though Anna still holds the morning.
    EXPECT_EQ(zelle(p, 1, 1)["frei"], true);
    EXPECT_EQ(zelle(p, 8, 2)["nm"]["kind"], "b-x");  // an unknown status outranks a blocked period

    EXPECT_EQ(zelle(p, 12, 19)["vergangen"], true);
    // Today itself is not yet past.
    EXPECT_EQ(zelle(p, 12, 20)["vergangen"], false);
    EXPECT_EQ(zelle(p, 12, 20)["heute"], true);
    EXPECT_EQ(zelle(p, 12, 21)["heute"], false);

    const auto st = [&](int m) { return p["monate"][static_cast<size_t>(m - 1)]["st"]; };
    // Each night is counted once, for the occupant that won it: Emil has 5, Dora keeps 2 and 23
    // stay free. The quota is 5 of 30 nights, 16.7 rounded to 17.
    EXPECT_EQ(st(4), json({{"bestaetigt", 5},
                           {"angebot", 2},
                           {"block", 0},
                           {"frei", 23},
                           {"tage", 30},
                           {"quote", 17}}));
    // Hugo holds the 15 nights of 1 to 15 June, half of the month.
    EXPECT_EQ(st(6)["quote"], 50);
    EXPECT_EQ(st(7)["quote"], 3);
    // Jan's unknown status is counted with the offers. The blocked period of 2 to 5 August loses
    // two of its four nights to him, and the quota stays 0 because only confirmed nights enter it.
    EXPECT_EQ(st(8), json({{"bestaetigt", 0},
                           {"angebot", 3},
                           {"block", 2},
                           {"frei", 26},
                           {"tage", 31},
                           {"quote", 0}}));
    EXPECT_EQ(st(5)["block"], 5 + 5 - 2);  // two nights of the blocked period went to the offer
    const json& s = p["summe"];
    EXPECT_EQ(s["tage"], 365);
    // The four classes exclude each other, so together they must fill the year exactly.
    EXPECT_EQ(s["bestaetigt"].get<int>() + s["angebot"].get<int>() + s["block"].get<int>() +
                  s["frei"].get<int>(),
              365);
    // Bert, Cleo, Emil, Hugo, Ida and Kai in this order, 35 nights in all; 35 of 365 is 9.6
    // percent, rounded to 10.
    EXPECT_EQ(s["bestaetigt"], 7 + 6 + 5 + 15 + 1 + 1);
    EXPECT_EQ(s["quote"], 10);
    // Gaps before today are not listed, and the one still open ends when Kai arrives.
    EXPECT_EQ(p["luecken"], json::array({luecke("2026-12-20", "2026-12-31", 11)}));
    EXPECT_EQ(p["haus"]["name"], "Seeblick");
}

TEST(Jahresplan, LeeresHausMonateUndLuecken) {
    leeren();
    const sql::Row h = haus_zeile(haus("Leer"));
    struct Fall {
        int jahr;
        const char* heute;
        json luecken;
    };
    // A gap starts at today or at 1 January, whichever is later, and ends at the next 1 January at
    // the latest. A year that is already over has no gaps left, and a later leap year offers all
    // 366 nights.
    const std::vector<Fall> faelle{
        {2026, "2026-06-15", json::array({luecke("2026-06-15", "2027-01-01", 200)})},
        {2026, "2025-11-01", json::array({luecke("2026-01-01", "2027-01-01", 365)})},
        {2026, "2027-01-01", json::array()},
        {2028, "2026-06-15", json::array({luecke("2028-01-01", "2029-01-01", 366)})},
    };
    for (const auto& f : faelle) {
        const json p = kalender::to_json(kalender::jahresplan(h, f.jahr, d(f.heute)));
        EXPECT_EQ(p["luecken"], f.luecken) << f.jahr << " " << f.heute;
        for (const json& m : p["monate"]) {
            // Every month has 31 cells; those past its last day are null, so 2026 has three of
            // them in February.
            ASSERT_EQ(m["zellen"].size(), 31u);
            const int n = m["st"]["tage"];
            for (size_t t = 0; t < 31; ++t) {
                const json& c = m["zellen"][t];
                if (static_cast<int>(t) >= n) {
                    EXPECT_TRUE(c.is_null());
                    continue;
                }
                EXPECT_TRUE(c["vm"].is_null() && c["nm"].is_null() && c["ziel"].is_null());
                EXPECT_EQ(c["frei"], true);
                EXPECT_TRUE(c["titel"].get<std::string>().ends_with(": frei"));
            }
            EXPECT_EQ(m["st"]["frei"], n);
            EXPECT_EQ(m["st"]["quote"], 0);
        }
        EXPECT_EQ(p["monate"][1]["st"]["tage"], f.jahr == 2028 ? 29 : 28);
        EXPECT_EQ(p["monate"][1]["name"], "Februar");
        EXPECT_EQ(p["summe"]["quote"], 0);
    }
}

TEST(Jahresplan, GleicheRaengeBehaltenDenErsten) {
    leeren();
    const int64_t h = haus("Doppelt");
    // Früh holds the nights of 1 to 9 February and, being first among equals, keeps the shared
    // ones. Spät is left with the 10th and 11th, which makes 11 confirmed nights, and the blocked
    // period of the 7th and 8th is covered entirely.
    const int64_t frueh = buchung(h, gast("Früh"), "2026-02-01", "2026-02-10");
    buchung(h, gast("Spät"), "2026-02-05", "2026-02-12");
    sperre(h, "2026-02-07", "2026-02-09", "Z");
    const json p = kalender::to_json(kalender::jahresplan(haus_zeile(h), 2026, d("2026-01-01")));
    EXPECT_EQ(zelle(p, 2, 9)["nm"]["id"], frueh);
    // The title follows the occupant shown in the cells, so Spät appears to arrive on the 10th
    // although the stay was stored from the 5th.
    EXPECT_EQ(zelle(p, 2, 10)["titel"], "Di 10.02.2026: Abreise Früh · Anreise Spät");
    EXPECT_EQ(p["monate"][1]["st"]["bestaetigt"], 11);
    EXPECT_EQ(p["monate"][1]["st"]["block"], 0);
}
