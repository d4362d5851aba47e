// The start page: the next stays, the overlaps of confirmed stays, the reminders, and no
// link that leads nowhere.
#include <gtest/gtest.h>

#include <set>

#include "bookings/konflikte.hpp"
#include "calendar_view/start.hpp"
#include "lib/text/regex.hpp"
#include "tests/calendar_view/umgebung.hpp"
#include "tests/hilfe/zeilen.hpp"

using namespace kalendertest;

namespace {

// Returns the booking ids in the order of the page's rows. Only the section is searched, so rows
// elsewhere don't count. A missing section gives an empty list just as an empty one does, which is
// why the test of the empty page also looks for its message.
std::vector<std::string> gelistet(const std::string& seite) {
    std::vector<std::string> out;
    // The open end of the class name lets rows with further classes match too.
    static const text::Regex zeile("<tr class=\"aufenthalt[^\"]*\" data-buchung=\"(\\d+)\"");
    const std::string abschnitt = zwischen(seite, "id=\"naechste\"", "</section>");
    for (const auto& m : zeile.finditer(abschnitt)) out.emplace_back(m.group(1));
    return out;
}

// The overlap check per confirmed stay, one call each, as the lines of the page.
std::vector<std::string> einzeln(const std::string& heute) {
    // Unlike a comparison of sorted lists, this one fixes the order: by booking id, and within a
    // stay in the order `find_conflicts` returns.
    std::vector<std::string> out;
    for (const auto& b :
         kern::q("SELECT b.*, g.name AS gast, h.name AS haus FROM bookings b "
                 "JOIN guests g ON g.id=b.guest_id JOIN houses h ON h.id=b.house_id "
                 "WHERE b.status='bestaetigt' AND b.abreise>=? ORDER BY b.id",
                 {heute}))
        for (const auto& t : buchungen::find_conflicts(b["house_id"].as_int(), b["anreise"].str(),
                                                       b["abreise"].str(), b["id"].as_int()))
            out.push_back(b["haus"].str() + ": Buchung #" + b["id"].str() + " (" + b["gast"].str() +
                          ") überschneidet " + t);
    return out;
}

}  // namespace

// The rows are written straight to the database, so the stays may overlap each other here without
// being refused.
TEST(StartSeite, NaechsteAufenthalteHoechstensZwoelfNachAnreise) {
    leeren();
    testhilfe::Heute heute(2026, 6, 15);
    const int64_t h = haus("Seeblick"), g = gast("Anna");
    std::vector<std::string> erwartet;
    buchung(h, g, "2026-06-01", "2026-06-14");                        // left yesterday
    buchung(h, g, "2026-06-20", "2026-06-21", "storniert");           // cancelled
    const int64_t jetzt = buchung(h, g, "2026-06-10", "2026-06-18");  // arrived before today
    // Departing today still counts as upcoming, while the stay that left on the 14th must be
    // missing. These two head the list because they arrived on the 10th and the 12th, before all
    // the July stays.
    const int64_t heute_weg = buchung(h, g, "2026-06-12", "2026-06-15");
    erwartet = {std::to_string(jetzt), std::to_string(heute_weg)};
    for (int i = 0; i < 12; ++i) {
        // Pads to two digits: i = 8 gives "09", i = 9 gives "10", so arrivals run from 1 to 12
        // July.
        const std::string an = "2026-07-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1);
        const int64_t id = buchung(h, g, an, "2026-08-01", i % 2 ? "angebot" : "bestaetigt");
        // Two stays are already expected, so only the first ten from this loop fit; those arriving
        // on 11 and 12 July must fall off the page. Odd rounds are offers, which are listed like
        // confirmed stays.
        if (erwartet.size() < 12) erwartet.push_back(std::to_string(id));
    }
    Browser b;
    const auto r = b.get("/");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(gelistet(r.body), erwartet);

    leeren();
    EXPECT_TRUE(gelistet(b.get("/").body).empty());
    EXPECT_TRUE(enthaelt(b.get("/").body, "Keine anstehenden Aufenthalte."));
    EXPECT_FALSE(enthaelt(b.get("/").body, "id=\"konflikte\""));
}

// Only confirmed stays that haven't left before today open a line. Offers, blocked periods and
// past stays can still appear as the other side of one, and cancelled stays appear on neither.
TEST(StartSeite, UeberschneidungenWieDieEinzelneProbe) {
    leeren();
    testhilfe::Heute heute(2026, 6, 15);
    const int64_t see = haus("Seeblick"), duene = haus("Düne");
    const int64_t anna = gast("Anna"), bert = gast("Bert"), cleo = gast("Cleo");
    const int64_t a1 = buchung(see, anna, "2026-07-01", "2026-07-10");
    const int64_t a2 = buchung(see, bert, "2026-07-08", "2026-07-12");  // overlaps a1
    buchung(see, cleo, "2026-07-11", "2026-07-20", "angebot");          // overlaps a2
    buchung(see, cleo, "2026-08-01", "2026-08-05", "angebot");          // two offers overlap
    buchung(see, anna, "2026-08-03", "2026-08-06", "angebot");
    buchung(see, anna, "2026-07-05", "2026-07-06", "storniert");
    sperre(see, "2026-07-02", "2026-07-03", "Eigen");                      // inside a1
    // This stay opens no line of its own, but its last night, from the 13th to the 14th, collides
    // with the arrival of `letzt` on the 13th, so it shows up there.
    const int64_t weg = buchung(duene, bert, "2026-06-10", "2026-06-14");  // left yesterday
    buchung(duene, anna, "2026-06-12", "2026-06-13");
    sperre(duene, "2026-06-11", "2026-06-13");
    // The stay and the blocked period that end on the 13th only touch this arrival and must give
    // no line.
    const int64_t letzt = buchung(duene, cleo, "2026-06-13", "2026-06-15");  // departs today
    buchung(duene, anna, "2026-06-14", "2026-06-16", "angebot");
    buchung(duene, bert, "2026-07-01", "2026-07-02");  // other house, same dates as a1

    const std::vector<std::string> zeilen = kalender::konflikte(text::Date{2026, 6, 15});
    EXPECT_EQ(zeilen, einzeln("2026-06-15"));
    const std::string id1 = std::to_string(a1), id2 = std::to_string(a2);
    // Bookings come before blocked periods within one stay. `a2 + 1` and `letzt + 1` are the
    // offers inserted directly after those stays, so no other booking may be inserted in between.
    EXPECT_EQ(zeilen,
              (std::vector<std::string>{
                  "Seeblick: Buchung #" + id1 + " (Anna) überschneidet Buchung #" + id2 +
                      " (Bert, 08.07.2026–12.07.2026)",
                  "Seeblick: Buchung #" + id1 +
                      " (Anna) überschneidet Micazu-Sperrzeit (02.07.2026–03.07.2026 Eigen)",
                  "Seeblick: Buchung #" + id2 + " (Bert) überschneidet Buchung #" + id1 +
                      " (Anna, 01.07.2026–10.07.2026)",
                  "Seeblick: Buchung #" + id2 + " (Bert) überschneidet Buchung #" +
                      std::to_string(a2 + 1) + " (Cleo, 11.07.2026–20.07.2026)",
                  "Düne: Buchung #" + std::to_string(letzt) + " (Cleo) überschneidet Buchung #" +
                      std::to_string(weg) + " (Bert, 10.06.2026–14.06.2026)",
                  "Düne: Buchung #" + std::to_string(letzt) + " (Cleo) überschneidet Buchung #" +
                      std::to_string(letzt + 1) + " (Anna, 14.06.2026–16.06.2026)",
              }));
    Browser b;
    const std::string seite = b.get("/").body;
    // The names used here hold no character that HTML would escape, so each line can be looked up
    // in the page as it is.
    for (const auto& z : zeilen) EXPECT_TRUE(enthaelt(seite, "<li>" + z + "</li>")) << z;

    leeren();
    EXPECT_TRUE(kalender::konflikte(text::Date{2026, 6, 15}).empty());
}

TEST(StartSeite, ErinnerungenMitIhrenAktionenUndKeinLinkInsLeere) {
    leeren();
    testhilfe::Heute heute(2026, 6, 15);
    const int64_t h = haus("Seeblick");
    // The birthday is two days after the pinned day, near enough for a reminder. The name carries
    // a booking prefix, and the reminder must show only the part with the guest's own name.
    const int64_t g = kern::ex(
        "INSERT INTO guests(name, geburtstag) VALUES('Boeking 12 door Greta', '1980-06-17')");
    // The deposit was due on 10 June, five days before the pinned day, and is not marked as paid,
    // so the list must offer the action that marks it.
    const int64_t b = testhilfe::buchung_mit(
        h, g, "2026-07-01", "2026-07-08",
        {{"preis_nacht", 100}, {"anzahlung", 200}, {"anzahlung_frist", "2026-06-10"}});
    Browser br;
    const std::string seite = br.get("/").body;
    const std::string liste = zwischen(seite, "id=\"erinnerungen\"", "</section>");
    EXPECT_TRUE(enthaelt(liste, "action=\"/gast/" + std::to_string(g) + "/gruss-erledigt\""));
    EXPECT_TRUE(enthaelt(liste, "action=\"/buchung/" + std::to_string(b) + "/bezahlt/anzahlung\""));
    EXPECT_TRUE(enthaelt(liste, "Greta"));
    EXPECT_FALSE(enthaelt(liste, "Boeking 12"));

    // every link and form of the start page and the calendar views answers
    static const text::Regex ziel("(href|action)=\"(/[^\"]*)\"");
    // Links and forms are remembered by attribute and path, so a target found on several pages is
    // requested once, and the same path as link and as form is tried both ways.
    std::set<std::pair<std::string, std::string>> besucht;
    for (const std::string seite_pfad :
         {"/", "/kalender", "/kalender?ansicht=tag", "/kalender?ansicht=woche",
          "/kalender?ansicht=jahr&datum=2026-06-01"}) {
        // Only the main part of each page is searched; the links around it aren't followed.
        const std::string inhalt = zwischen(br.get(seite_pfad).body, "<main", "</main>");
        // The pattern takes targets that begin with a slash, so relative and external ones are
        // left out.
        for (const auto& m : ziel.finditer(inhalt)) {
            std::string pfad(m.group(2));
            // Attribute values carry "&" in escaped form. Without turning it back, a path such as
            // "/kalender?ansicht=jahr&amp;datum=2026-06-01" would be requested with a wrong
            // parameter name.
            for (size_t p; (p = pfad.find("&amp;")) != std::string::npos;) pfad.replace(p, 5, "&");
            const bool formular = m.group(1) == "action";
            if (!besucht.insert({std::string(m.group(1)), pfad}).second) continue;
            // Forms are posted without fields, so a handler may well refuse the input. Only 404
            // and server errors fail the test; redirects and other refusals pass.
            const auto r = formular ? br.post(pfad) : br.get(pfad);
            EXPECT_NE(r.status, 404) << seite_pfad << " → " << pfad;
            EXPECT_LT(r.status, 500) << seite_pfad << " → " << pfad;
        }
    }
}

// The page keeps its overlap lines between views: every change to a stay, a guest or the
// day must still show at once.
TEST(StartSeite, UeberschneidungenFolgenJederAenderung) {
    leeren();
    testhilfe::Heute heute(2026, 6, 15);
    const int64_t see = haus("Seeblick");
    const int64_t anna = gast("Anna"), bert = gast("Bert");
    const int64_t a = buchung(see, anna, "2026-06-14", "2026-06-18");
    Browser b;
    // Loads the page anew on each call, so each check sees the state after the change just before
    // it. Without overlaps the section is missing and the result is empty.
    const auto konflikte = [&] {
        return zwischen(b.get("/").body, "id=\"konflikte\"", "</section>");
    };
    EXPECT_EQ(konflikte(), "");

    const int64_t z = buchung(see, bert, "2026-06-17", "2026-06-20");
    // Stops before the other guest's name, so the same text still fits after the renaming below.
    const std::string zeile = "Seeblick: Buchung #" + std::to_string(a) +
                              " (Anna) überschneidet Buchung #" + std::to_string(z);
    EXPECT_TRUE(enthaelt(konflikte(), zeile + " (Bert, 17.06.2026–20.06.2026)"));

    // Changes only the guest's row and no booking, so lines kept until a booking changes would
    // still show the old name.
    kern::ex("UPDATE guests SET name='Berta' WHERE id=?", {bert});
    EXPECT_TRUE(enthaelt(konflikte(), zeile + " (Berta, 17.06.2026–20.06.2026)"));

    // Cancelling removes the line and the next step brings it back, so the change is checked in
    // both directions.
    kern::ex("UPDATE bookings SET status='storniert' WHERE id=?", {z});
    EXPECT_FALSE(enthaelt(konflikte(), zeile));

    kern::ex("UPDATE bookings SET status='bestaetigt' WHERE id=?", {z});
    EXPECT_TRUE(enthaelt(konflikte(), zeile));

    // both still ahead on the 18th; once Anna has left, her stay is no longer checked
    testhilfe::heute_setzen(2026, 6, 18);
    EXPECT_TRUE(enthaelt(konflikte(), zeile));
    // No row changes here, only the day. Bert's stay lasts until the 20th and goes on reporting
    // Anna's, so the last check looks for the line her stay opens and not for an empty section.
    testhilfe::heute_setzen(2026, 6, 19);
    EXPECT_FALSE(enthaelt(konflikte(), "Buchung #" + std::to_string(a) + " (Anna) überschneidet"));
}
