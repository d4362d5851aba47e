// The calendar page through HTTP: the date and view chosen from the arguments, titles and
// neighbouring periods, bars on the grid and the year view with an unknown status.
#include <gtest/gtest.h>

#include "tests/calendar_view/umgebung.hpp"

using namespace kalendertest;

namespace {

// One fetched page: its status, its heading, the dates its two neighbour links lead to, and the
// whole body for further searches.
struct Antwort {
    int status = 0;
    std::string titel, prev, nxt, body;
};

Antwort abrufen(const std::string& query) {
    Browser b;
    const auto r = b.get("/kalender" + query);
    // The search for the next link begins after the "Heute" link, so it cannot pick up the date of
    // the previous one. That label is German, which is why the language test below compares the
    // heading alone.
    return {r.status, zwischen(r.body, "<h1>", "</h1>"),
            zwischen(zwischen(r.body, "class=\"kal-nav\"", "rel=\"prev\""), "datum=", "\""),
            zwischen(zwischen(r.body, ">Heute</a>", "rel=\"next\""), "datum=", "\""), r.body};
}

size_t anzahl(const std::string& s, const std::string& teil) {
    size_t n = 0;
    // Moves on by one character after each hit, so overlapping matches would count too.
    for (size_t p = s.find(teil); p != std::string::npos; p = s.find(teil, p + 1)) ++n;
    return n;
}

}  // namespace

TEST(KalenderSeite, DatumAnsichtTitelUndNachbarn) {
    leeren();
    haus("Seeblick");
    // Every fallback in the table leads to this day, which is why rejected arguments show June
    // 2026.
    testhilfe::Heute heute(2026, 6, 15);
    struct Fall {
        std::string query, titel, prev, nxt;
        size_t wochen;  // week records of a month or week view
    };
    // A valid datum decides alone. One that is given but impossible, such as 30 February, leads to
    // today, and jahr and monat are not consulted; only an empty or absent datum lets them count.
    // If one of those two is absent, today's value fills in, but an empty or unreadable one
    // discards both. View names are case-sensitive, and an unknown one shows the month.
    const std::vector<Fall> faelle{
        {"", "Juni 2026", "2026-05-01", "2026-07-01", 5},
        {"?ansicht=woche&datum=2025-06-08", "KW 23 · 02.06. – 08.06.2025", "2025-05-26",
         "2025-06-09", 1},
        {"?ansicht=Woche&datum=2025-06-08", "Juni 2025", "2025-05-01", "2025-07-01", 6},
        {"?ansicht=&datum=2025-06-08", "Juni 2025", "2025-05-01", "2025-07-01", 6},
        {"?datum=2025-02-30&jahr=2024&monat=3", "Juni 2026", "2026-05-01", "2026-07-01", 5},
        {"?datum=&jahr=2024", "Juni 2024", "2024-05-01", "2024-07-01", 5},
        {"?monat=2", "Februar 2026", "2026-01-01", "2026-03-01", 5},
        {"?jahr=2024&monat=", "Juni 2026", "2026-05-01", "2026-07-01", 5},
        {"?monat=13", "Juni 2026", "2026-05-01", "2026-07-01", 5},
        {"?jahr=%EF%BC%92%EF%BC%90%EF%BC%92%EF%BC%94&monat=+3", "März 2024", "2024-02-01",
         "2024-04-01", 5},
        {"?jahr=20x4&monat=3", "Juni 2026", "2026-05-01", "2026-07-01", 5},
        {"?ansicht=monat&datum=2027-02-10", "Februar 2027", "2027-01-01", "2027-03-01", 4},
        {"?ansicht=woche&datum=2025-12-29", "KW 1 · 29.12. – 04.01.2026", "2025-12-22",
         "2026-01-05", 1},
        {"?ansicht=tag&datum=2025-03-03", "Montag, 3. März 2025", "2025-03-02", "2025-03-04", 0},
        {"?ansicht=jahr&datum=2025-05-05", "Belegungsplan 2025", "2024-01-01", "2026-01-01", 0},
        // a view that would leave the years 1 to 9999 shows today
        {"?ansicht=jahr&datum=9999-03-01", "Belegungsplan 2026", "2025-01-01", "2027-01-01", 0},
        {"?ansicht=monat&datum=0001-01-15", "Juni 2026", "2026-05-01", "2026-07-01", 5},
        {"?ansicht=tag&datum=9999-12-31", "Montag, 15. Juni 2026", "2026-06-14", "2026-06-16", 0},
        {"?ansicht=tag&datum=9999-12-29", "Mittwoch, 29. Dezember 9999", "9999-12-28", "9999-12-30",
         0},
        {"?ansicht=woche&datum=0001-01-03", "KW 25 · 15.06. – 21.06.2026", "2026-06-08",
         "2026-06-22", 1},
    };
    // The neighbours are one day, one week from Monday, the first of a month or 1 January away,
    // depending on the view. They also have to exist: the week of 0001-01-03 starts on the very
    // first day of year 1, so its previous week cannot be linked, and the page shows the current
    // week instead. The view itself is kept in such a case.
    for (const auto& f : faelle) {
        const Antwort a = abrufen(f.query);
        ASSERT_EQ(a.status, 200) << f.query;
        EXPECT_EQ(a.titel, f.titel) << f.query;
        EXPECT_EQ(a.prev, f.prev) << f.query;
        EXPECT_EQ(a.nxt, f.nxt) << f.query;
        // The closing part of the searched text limits the count to week records; day and year
        // views have none.
        EXPECT_EQ(anzahl(a.body, "class=\"woche\" data-start="), f.wochen) << f.query;
    }
    // June 2025 starts on a Sunday: six weeks from Monday 26 May
    EXPECT_TRUE(
        enthaelt(abrufen("?jahr=2025&monat=6").body, "class=\"woche\" data-start=\"2025-05-26\""));
}

TEST(KalenderSeite, BalkenImRasterUndDoppelbuchung) {
    leeren();
    testhilfe::Heute heute(2026, 3, 4);
    const int64_t h = haus("Seeblick");
    const int64_t a = buchung(h, gast("Anna"), "2026-03-03", "2026-03-06");
    const int64_t b =
        buchung(h, gast("Boeking 77 door Bram"), "2026-03-05", "2026-03-12", "angebot");
    sperre(h, "2026-02-20", "2026-03-03", "Eigen");
    // This week starts on Monday 2 March. Each day takes two grid columns, and a bar starts or
    // ends in the middle of its day.
    const std::string woche = abrufen("?ansicht=woche&datum=2026-03-04").body;
    // Tuesday to Friday becomes 4 / 10: arrival at column 4, the middle of the second day, and
    // departure at column 10, the middle of the fifth.
    EXPECT_TRUE(enthaelt(
        woche, "style=\"grid-column: 4 / 10;\" href=\"/buchung/" + std::to_string(a) + "\""));
    // The stay leaves after the week ends, so its bar runs to the outer edge at 15 and carries the
    // class for an open right side. It overlaps Anna's bar, and both must be drawn.
    EXPECT_TRUE(enthaelt(woche,
                         "class=\"balken k-angebot ro\" style=\"grid-column: 8 / 15;\" "
                         "href=\"/buchung/" +
                             std::to_string(b) + "\""));
    EXPECT_TRUE(enthaelt(woche, ">Bram</a>"));  // the portal's booking prefix is not shown
    // Began before the week, hence column 1 and the open left side. It ends at column 4, exactly
    // where Anna's bar starts. It is a span because a blocked period has no booking page to link
    // to.
    EXPECT_TRUE(enthaelt(woche, "<span class=\"balken k-block lo\" style=\"grid-column: 1 / 4;\""));

    // the day view: a stay that arrives today is present and arriving with its night count
    const std::string tag = abrufen("?ansicht=tag&datum=2026-03-05").body;
    // Bram arrives on the 5th for seven nights, so this is the first of them; for Anna, who came
    // on the 3rd, it is the third and last.
    EXPECT_TRUE(enthaelt(tag, "Nacht 1/7"));
    EXPECT_TRUE(enthaelt(tag, "Nacht 3/3"));
}

TEST(KalenderSeite, JahresansichtMitUnbekanntemStatus) {
    leeren();
    testhilfe::Heute heute(2026, 3, 4);
    const int64_t h = haus("Seeblick");
    buchung(h, gast("Anna"), "2026-07-01", "2026-07-08");
    buchung(h, gast("Xaver"), "2026-07-05", "2026-07-10", "x");
    sperre(h, "2026-07-09", "2026-07-12");
    const Antwort a = abrufen("?ansicht=jahr&datum=2026-07-01");
    ASSERT_EQ(a.status, 200);
    // Anna has the nights of 1 to 7 July. Xaver keeps only the 8th and 9th of his five, and the
    // blocked period loses the 9th and keeps two. That leaves 365 - 11 = 354 free.
    EXPECT_TRUE(enthaelt(a.body,
                         "Bestätigt: <strong>7</strong> · Angebote: <strong>2</strong> · "
                         "Sperrzeiten: <strong>2</strong> · Frei: <strong>354</strong>"));
    // the unknown status shows in the offer style, its afternoon after a confirmed morning
    EXPECT_TRUE(enthaelt(a.body,
                         "<td class=\"t vb na\" title=\"Mi 08.07.2026: Abreise Anna · "
                         "Anreise Xaver\"><a href=\"/buchung/"));
}

TEST(KalenderSeite, TitelInDenOberflaechensprachen) {
    leeren();
    haus("Seeblick");
    testhilfe::Heute heute(2026, 6, 15);
    struct Fall {
        const char *sprache, *query, *titel;
    };
    const std::vector<Fall> faelle{
        {"en", "", "June 2026"},
        {"nl", "", "juni 2026"},
        {"en", "?ansicht=tag", "Monday, 15 June 2026"},
        {"nl", "?ansicht=tag&datum=2026-03-01", "zondag 1 maart 2026"},
        {"en", "?ansicht=woche", "Wk 25 · 15.06. – 21.06.2026"},
        {"nl", "?ansicht=jahr", "Bezettingsplan 2026"},
        {"de", "?ansicht=jahr", "Belegungsplan 2026"},
    };
    for (const auto& f : faelle) {
        // The language is stored in the database and has to take effect on the very next request.
        kern::ex("INSERT OR REPLACE INTO settings(key, value) VALUES('ui_sprache', ?)",
                 {f.sprache});
        EXPECT_EQ(abrufen(f.query).titel, f.titel) << f.sprache << f.query;
    }
    // Puts German back, since the other tests in this file compare German headings and labels.
    kern::ex("INSERT OR REPLACE INTO settings(key, value) VALUES('ui_sprache', 'de')");
}

// The views keep what they read between calls: every change to a stay, a guest or a
// blocked period must still show at once, in each view.
TEST(KalenderSeite, JedeAenderungZeigtSichSofort) {
    leeren();
    testhilfe::Heute heute(2026, 3, 4);
    const int64_t h = haus("Seeblick");
    const int64_t anna = gast("Anna");
    const char* const ANSICHTEN[] = {"jahr", "monat", "woche", "tag"};
    // Returns how many of the four views contain the text on a day that each of them covers, so 4
    // means every view shows it and 0 means none does.
    const auto zeigt = [&](const std::string& teil) {
        int n = 0;
        for (const char* a : ANSICHTEN)
            n += enthaelt(abrufen(std::string("?ansicht=") + a + "&datum=2026-03-05").body, teil);
        return n;
    };
    // This call also matters for its side effect: all four views have now read the empty house, so
    // stale data would show up in the next check.
    EXPECT_EQ(zeigt("Anna"), 0);

    const int64_t b = buchung(h, anna, "2026-03-03", "2026-03-06");
    EXPECT_EQ(zeigt("Anna"), 4);

    // Only the guest row changes here and the booking row stays untouched, so watching the
    // bookings alone would miss it.
    kern::ex("UPDATE guests SET name='Annette' WHERE id=?", {anna});
    EXPECT_EQ(zeigt("Annette"), 4);

    // A cancelled stay disappears from the views although its row still exists.
    kern::ex("UPDATE bookings SET status='storniert' WHERE id=?", {b});
    EXPECT_EQ(zeigt("Annette"), 0);

    // Covers 5 March as well, so the blocked period must appear in each of the views just emptied.
    sperre(h, "2026-03-04", "2026-03-07", "Handwerker");
    EXPECT_EQ(zeigt("Handwerker"), 4);
}
