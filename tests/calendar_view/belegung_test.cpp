// Occupancy items of a period and their bars on the half-day grid of a week.
#include <gtest/gtest.h>

#include <algorithm>

#include "calendar_view/belegung.hpp"
#include "tests/calendar_view/umgebung.hpp"
#include "tests/hilfe/zeilen.hpp"

using namespace kalendertest;
using kalender::Belegung;

namespace {

text::Date d(const char* iso) {
    return *text::Date::parse_iso(iso);
}

Belegung aufenthalt(const char* an, const char* ab, const std::string& name = "Gast",
                    const std::string& kind = "b-bestaetigt") {
    Belegung b;
    b.kind = kind;
    b.text = name;
    b.id = 1;
    b.anreise = d(an);
    b.abreise = d(ab);
    return b;
}

std::vector<std::string> schluessel(const nlohmann::ordered_json& j) {
    std::vector<std::string> out;
    for (const auto& [k, v] : j.items()) out.push_back(k);
    return out;
}

}  // namespace

TEST(WochenBalken, HalbtageEinerWocheAbMontag) {
    const text::Date montag = d("2026-03-02");
    struct Fall {
        const char *an, *ab;
        std::optional<std::string> col;  // none: no bar in this week
        bool links, rechts;
        long naechte;
    };
    const std::vector<Fall> faelle{
        {"2026-03-03", "2026-03-06", "4 / 10", false, false, 3},  // Tuesday to Friday
        {"2026-02-28", "2026-03-04", "1 / 6", true, false, 4},    // Saturday before to Wednesday
        {"2026-03-07", "2026-03-10", "12 / 15", false, true, 3},  // Saturday to Tuesday after
        {"2026-03-01", "2026-03-09", "1 / 15", true, true, 8},    // Sunday before to Monday after
        {"2026-03-02", "2026-03-08", "2 / 14", false, false, 6},  // Monday to Sunday
        {"2026-02-25", "2026-03-02", std::nullopt, false, false, 0},  // leaves on the first day
        {"2026-03-08", "2026-03-11", "14 / 15", false, true, 3},      // arrives on the last day
        {"2026-03-05", "2026-03-09", "8 / 15", false, true, 4},       // departs the day after
        {"2026-03-04", "2026-03-04", "6 / 6", false, false, 0},       // no night at all
        {"2026-03-09", "2026-03-12", std::nullopt, false, false, 0},  // arrives at the end
    };
    for (const auto& f : faelle) {
        const auto balken = kalender::wochen_balken(montag, {aufenthalt(f.an, f.ab)});
        if (!f.col) {
            EXPECT_TRUE(balken.empty()) << f.an;
            continue;
        }
        ASSERT_EQ(balken.size(), 1u) << f.an;
        const auto j = kalender::to_json(balken[0]);
        EXPECT_EQ(j["col"], *f.col) << f.an;
        EXPECT_EQ(j["links_offen"], f.links) << f.an;
        EXPECT_EQ(j["rechts_offen"], f.rechts) << f.an;
        EXPECT_EQ(j["naechte"], f.naechte) << f.an;
    }
    EXPECT_TRUE(kalender::wochen_balken(montag, {}).empty());
}

TEST(WochenBalken, KopienNachAnreiseStabilSortiert) {
    Belegung sperre = aufenthalt("2026-03-03", "2026-03-05", "Sperrzeit", "block");
    sperre.id.reset();
    const std::vector<Belegung> items{aufenthalt("2026-03-05", "2026-03-07", "C"),
                                      aufenthalt("2026-03-03", "2026-03-04", "A"), sperre,
                                      aufenthalt("2026-03-03", "2026-03-06", "B")};
    const auto balken = kalender::wochen_balken(d("2026-03-02"), items);
    std::vector<std::string> reihe;
    for (const auto& b : balken) reihe.push_back(b.item.text);
    EXPECT_EQ(reihe, (std::vector<std::string>{"A", "Sperrzeit", "B", "C"}));
    EXPECT_EQ(items[0].text, "C");  // the input stays as it was

    EXPECT_EQ(schluessel(kalender::to_json(balken[0])),
              (std::vector<std::string>{"kind", "text", "id", "anreise", "abreise", "micazu",
                                        "status", "personen", "tel", "sprache", "notizen", "col",
                                        "links_offen", "rechts_offen", "naechte"}));
    EXPECT_EQ(
        schluessel(kalender::to_json(balken[1])),
        (std::vector<std::string>{"kind", "text", "id", "anreise", "abreise", "micazu", "status",
                                  "col", "links_offen", "rechts_offen", "naechte"}));
}

TEST(Belegungen, HalbOffenJeHausAufenthalteVorSperrzeiten) {
    leeren();
    const int64_t h1 = haus("Seeblick"), h2 = haus("Düne");
    haus("Leer");
    const int64_t anna = gast("Anna", "0170 1", "nl"), ohne = gast("Piet", nullptr, "");
    buchung(h1, anna, "2026-05-25", "2026-06-01");  // departs on `von`
    buchung(h1, anna, "2026-06-10", "2026-06-12");  // arrives on `bis`
    buchung(h1, anna, "2026-06-02", "2026-06-04", "storniert");
    buchung(h1, 9999, "2026-06-02", "2026-06-04");  // guest row gone
    const int64_t spaet = buchung(h1, anna, "2026-06-05", "2026-06-11", "angebot");
    const int64_t frueh = testhilfe::buchung_mit(h1, ohne, "2026-05-30", "2026-06-03",
                                                 {{"erwachsene", nullptr},
                                                  {"kinder", ""},
                                                  {"micazu_uid", "abc@micazu"},
                                                  {"notizen", nullptr}});
    sperre(h1, "2026-05-20", "2026-06-02", "Eigentümer");
    sperre(h1, "2026-06-09", "2026-06-20", "");
    buchung(h2, anna, "2026-06-01", "2026-06-10");

    const auto b = kalender::belegungen(d("2026-06-01"), d("2026-06-10"));
    EXPECT_EQ(b.size(), 2u);  // no entry for the empty house
    ASSERT_EQ(b.at(h1).size(), 4u);
    nlohmann::ordered_json liste = nlohmann::ordered_json::array();
    for (const auto& x : b.at(h1)) liste.push_back(kalender::to_json(x));
    EXPECT_EQ(liste[0], nlohmann::ordered_json({{"kind", "b-bestaetigt"},
                                                {"text", "Piet"},
                                                {"id", frueh},
                                                {"anreise", "2026-05-30"},
                                                {"abreise", "2026-06-03"},
                                                {"micazu", true},
                                                {"status", "bestaetigt"},
                                                {"personen", 0},
                                                {"tel", nullptr},
                                                {"sprache", "de"},
                                                {"notizen", nullptr}}));
    EXPECT_EQ(liste[1]["id"], spaet);
    EXPECT_EQ(liste[1]["kind"], "b-angebot");
    EXPECT_EQ(liste[1]["micazu"], false);
    EXPECT_EQ(liste[1]["personen"], 2);  // the column defaults: two adults, no children
    EXPECT_EQ(liste[1]["tel"], "0170 1");
    EXPECT_EQ(liste[1]["sprache"], "nl");
    EXPECT_EQ(liste[2], nlohmann::ordered_json({{"kind", "block"},
                                                {"text", "Sperrzeit: Eigentümer"},
                                                {"id", nullptr},
                                                {"anreise", "2026-05-20"},
                                                {"abreise", "2026-06-02"},
                                                {"micazu", true},
                                                {"status", "block"}}));
    EXPECT_EQ(liste[3]["text"], "Sperrzeit");
    EXPECT_EQ(kalender::von_haus(b, 12345).size(), 0u);
}

// The window is read from the arrival index back to the longest stay before it: whatever
// the lengths, exactly the stays and blocked periods holding a night of it come back.
TEST(Belegungen, FensterGrenzenBeiLangenUndKurzenAufenthalten) {
    struct Fall {
        const char *an, *ab;
        bool drin;
    };
    const std::vector<Fall> faelle{
        {"2025-06-01", "2026-06-02", true},   // a year long, holds the first night only
        {"2025-06-01", "2026-06-01", false},  // a year long, leaves on the first day
        {"2026-05-31", "2026-06-01", false},  // one night before the window
        {"2026-05-31", "2026-06-02", true},   // crosses the start
        {"2026-06-09", "2026-06-10", true},   // the last night
        {"2026-06-10", "2026-06-11", false},  // arrives on the end
        {"2026-05-01", "2026-07-01", true},   // spans the whole window
        {"2024-01-01", "2024-02-01", false},  // long past
    };
    for (const bool als_sperre : {false, true}) {
        leeren();
        const int64_t h = haus("Seeblick"), g = gast("Anna", "0170 1", "de");
        for (const Fall& f : faelle)
            als_sperre ? sperre(h, f.an, f.ab, "") : buchung(h, g, f.an, f.ab);
        const auto b = kalender::belegungen(d("2026-06-01"), d("2026-06-10"));
        std::vector<std::string> gefunden, erwartet;
        for (const auto& x : kalender::von_haus(b, h)) gefunden.push_back(x.anreise.iso());
        for (const Fall& f : faelle)
            if (f.drin) erwartet.push_back(f.an);
        std::sort(gefunden.begin(), gefunden.end());
        std::sort(erwartet.begin(), erwartet.end());
        EXPECT_EQ(gefunden, erwartet) << (als_sperre ? "Sperrzeiten" : "Aufenthalte");
    }
}
