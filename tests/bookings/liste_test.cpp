// The bookings list through HTTP: folders around the departure day, the remembered filter,
// the three kinds of search, utility marks and old booking numbers.
#include <gtest/gtest.h>

#include "lib/text/regex.hpp"
#include "tests/bookings/umgebung.hpp"

using namespace buchungstest;

namespace {

// Booking ids in the order of the list.
std::vector<int64_t> ids(const std::string& seite) {
    // Matches the link in the first cell of a list row, so links to bookings elsewhere on the page
    // are not counted. Being static, the pattern is compiled once.
    static const text::Regex zeile(
        "<tr class=\"status-[^\"]*\">\\s*<td><a href=\"/buchung/(\\d+)\"");
    std::vector<int64_t> out;
    for (const auto& m : zeile.finditer(seite)) out.push_back(std::stoll(std::string(m.group(1))));
    return out;
}

// Turns the folder tabs into one text such as "Aktuell=4 Abgeschlossen=2 ", in page order and with
// a space after each entry, which the expected strings must include.
std::string zaehler(const std::string& seite) {
    static const text::Regex tab("(Aktuell|Abgeschlossen|Storniert|Alle) \\((\\d+)\\)</a>");
    std::string out;
    for (const auto& m : tab.finditer(seite))
        out += std::string(m.group(1)) + "=" + std::string(m.group(2)) + " ";
    return out;
}

// Ids of the two houses and seven bookings, so that tests can name the expected rows.
struct Bestand {
    int64_t h1, h2, laeuft, heute_ab, gestern_ab, storno, angebot_alt, portal, neu;
};

// Today is 15.06.2025.
Bestand bestand() {
    leeren();
    Bestand s;
    s.h1 = haus("Seeblick");
    s.h2 = haus("Dünenhaus");
    const int64_t anna = gast("Anna Müller"), jan = gast("Jan de Vries");
    // This stay, `portal` and `neu` all arrive on 20 June, which gives the list a tie to order.
    s.laeuft = buchung(s.h1, anna, "2025-06-20", "2025-06-27");
    s.heute_ab = buchung(s.h1, jan, "2025-06-10", "2025-06-15");
    s.gestern_ab = buchung(s.h2, anna, "2025-06-07", "2025-06-14");
    s.storno = buchung(s.h2, jan, "2025-07-01", "2025-07-05", "storniert");
    // Arrives in 2024 and departs in 2025, which shows which of the two dates the year filter
    // uses.
    s.angebot_alt = buchung(s.h1, jan, "2024-12-28", "2025-01-03", "angebot");
    s.portal = buchung(s.h2, jan, "2025-06-20", "2025-06-22");
    s.neu = buchung(s.h2, anna, "2025-06-20", "2025-06-23");
    // The notes hold three similar numbers, 0042, 42 and 420, so a search that matches parts of a
    // number would find too much.
    kern::ex("UPDATE bookings SET micazu_uid='p1', notizen='Import, Buchungsnr. 0042' WHERE id=?",
             {s.portal});
    kern::ex("UPDATE bookings SET notizen='Buchungsnr. 42; Hund' WHERE id=?", {s.gestern_ab});
    kern::ex("UPDATE bookings SET notizen='Buchungsnr. 420' WHERE id=?", {s.angebot_alt});
    // 10 units at 0.5 give the 5,00 that the list shows for this stay.
    kern::ex("UPDATE bookings SET strom_start=1, strom_ende=11, strom_preis=0.5 WHERE id=?",
             {s.laeuft});
    return s;
}

}  // namespace

// The requests build on each other: one browser is used throughout, and each visit changes the
// filter remembered for the next one.
TEST(BuchungListe, OrdnerUndGemerkterFilter) {
    const Bestand s = bestand();
    Browser b;
    std::string seite = b.get("/buchungen").body;
    // The stay that departs today is current; the next arrival first, ties as the query gives.
    EXPECT_EQ(ids(seite), (std::vector<int64_t>{s.heute_ab, s.laeuft, s.portal, s.neu}));
    // The folders add up to the total: 4 + 2 + 1 = 7.
    EXPECT_EQ(zaehler(seite), "Aktuell=4 Abgeschlossen=2 Storniert=1 Alle=7 ");
    // Finished stays are listed latest first, the reverse of the current folder.
    EXPECT_EQ(ids(b.get("/buchungen?ordner=abgeschlossen").body),
              (std::vector<int64_t>{s.gestern_ab, s.angebot_alt}));
    // The folder alone clears the other filters; the list remembers.
    b.get("/buchungen?haus=" + std::to_string(s.h2) + "&q=Müller&ordner=abgeschlossen");
    // A visit without parameters repeats the last filter: house, search text and folder.
    EXPECT_EQ(ids(b.get("/buchungen").body), (std::vector<int64_t>{s.gestern_ab}));
    // The cancelled stay belongs to Jan, so it appears only if the search for Müller is gone.
    EXPECT_EQ(ids(b.get("/buchungen?ordner=storniert").body), (std::vector<int64_t>{s.storno}));
    EXPECT_EQ(ids(b.get("/buchungen").body), (std::vector<int64_t>{s.storno}));
    // A search alone keeps the remembered folder.
    b.get("/buchungen?ordner=abgeschlossen");
    seite = b.get("/buchungen?q=vries").body;
    // Jan's current stays are missing, which shows that the finished folder was kept.
    EXPECT_EQ(ids(seite), (std::vector<int64_t>{s.angebot_alt}));
    // The counts on the tabs follow the search: they cover Jan's four bookings only.
    EXPECT_EQ(zaehler(seite), "Aktuell=2 Abgeschlossen=1 Storniert=1 Alle=4 ");
    // Unknown folder, year and house texts.
    seite = b.get("/buchungen?ordner=xyz&jahr=abc").body;
    // Falls back to the current folder with all four stays; the earlier search for "vries" would
    // have left two.
    EXPECT_EQ(ids(seite).size(), 4u);
    // The house filter with a leading zero matches no house and is not ignored either, so the list
    // is empty.
    EXPECT_EQ(ids(b.get("/buchungen?ordner=alle&haus=0" + std::to_string(s.h1)).body).size(), 0u);
    // The year is that of the arrival, 28 December 2024.
    EXPECT_EQ(ids(b.get("/buchungen?ordner=alle&jahr=2024").body),
              (std::vector<int64_t>{s.angebot_alt}));
    EXPECT_EQ(ids(b.get("/buchungen?ordner=alle&quelle=micazu").body),
              (std::vector<int64_t>{s.portal}));
    // All seven except the one with a `micazu_uid`.
    EXPECT_EQ(ids(b.get("/buchungen?ordner=alle&quelle=manuell").body).size(), 6u);
}

// Runs each text over all folders, so that only the search decides what is found.
TEST(BuchungListe, Suche) {
    const Bestand s = bestand();
    struct Fall {
        std::string q;
        std::vector<int64_t> erwartet;
    };
    const auto nr = [](int64_t id) { return std::to_string(id); };
    // %23 is # and %20 a space in the address. A number finds a booking by its id or by the number
    // in its notes, compared whole: neither 42 nor 0042 finds 420. A month finds the stays that
    // touch it, and a day those with a night starting then. Otherwise every word must match,
    // though in different fields if need be: "vries Seeblick" needs Jan as guest and that house.
    // "mueller" also finds Müller.
    const std::vector<Fall> faelle{
        {"42", {s.gestern_ab}},
        {"%2342", {s.gestern_ab}},
        {"%23%2042", {s.gestern_ab}},
        {"0042", {s.gestern_ab}},
        {nr(s.storno), {s.storno}},
        {"%23" + nr(s.portal), {s.portal}},
        {"6.2025", {s.laeuft, s.portal, s.neu, s.heute_ab, s.gestern_ab}},
        {"14.06.2025", {s.heute_ab}},  // the night from 14 to 15 June; departing on 14th: no
        {"2025-06-20", {s.laeuft, s.portal, s.neu}},
        {"31.02.2025", {}},  // no such day: words
        {"vries%20Seeblick", {s.heute_ab, s.angebot_alt}},
        {"mueller", {s.laeuft, s.neu, s.gestern_ab}},
        {"storno", {s.storno}},
        {"micazu", {s.portal}},
    };
    Browser b;
    for (const auto& f : faelle)
        EXPECT_EQ(ids(b.get("/buchungen?ordner=alle&q=" + f.q).body), f.erwartet) << f.q;
}

// Reads single rows of the list to check the utility amount, the mark for missing readings and the
// number taken from the notes.
TEST(BuchungListe, NebenkostenUndAlteNummer) {
    const Bestand s = bestand();
    // Gives the cancelled stay readings, so that its missing amount below is not merely due to a
    // lack of them.
    kern::ex("UPDATE bookings SET strom_start=1, strom_ende=2 WHERE id=?", {s.storno});
    Browser b;
    const std::string seite = b.get("/buchungen?ordner=alle").body;
    // Cuts out the text from the booking's link to the end of its row. The closing quote keeps id
    // 1 from matching 10. For a booking not on the page, substr throws and the test fails.
    const auto zeile = [&](int64_t id) {
        const size_t a = seite.find("<a href=\"/buchung/" + std::to_string(id) + "\">");
        return seite.substr(a, seite.find("</tr>", a) - a);
    };
    EXPECT_NE(zeile(s.laeuft).find("5,00"), std::string::npos) << "statement before departure";
    // Departed yesterday without readings, so the mark is due; the offer further down is long past
    // and gets none.
    EXPECT_NE(zeile(s.gestern_ab).find("fehlt"), std::string::npos);
    EXPECT_EQ(zeile(s.heute_ab).find("fehlt") != std::string::npos, true) << "departs today";
    EXPECT_EQ(zeile(s.angebot_alt).find("fehlt"), std::string::npos) << "offer";
    EXPECT_EQ(zeile(s.storno).find("€"), std::string::npos) << "cancelled";
    // The number is shown as written in the notes, with its leading zeros.
    EXPECT_NE(zeile(s.portal).find("(0042)"), std::string::npos);
    EXPECT_NE(zeile(s.angebot_alt).find("(420)"), std::string::npos);
}
