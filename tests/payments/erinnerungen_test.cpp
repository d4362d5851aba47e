/*
 * Checks the list of reminders: birthdays, deposits, rests and utility costs after a stay.
 * erinnerungen() computes it for a given day, while erinnerungen_aktuell() and
 * erinnerungen_anzahl() keep a list that follows the database and the clock. The first test turns
 * whole lists into text, so that content and order are compared together. The last two check that
 * the kept list is renewed when it has to be and then equals a fresh computation. The guest and
 * the house of the base data are taken for granted, so the first guest added is number 2.
 */
#include "payments/erinnerungen.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "core/datenbank.hpp"
#include "lib/platform/clock.hpp"
#include "tests/hilfe/uhr.hpp"
#include "tests/payments/hilfe.hpp"

using namespace zahlungen;
using zahlungstest::buchung_anlegen;

namespace {

// One line per entry: kind, date, days, then what the kind carries.
std::string zeilen(const std::vector<Erinnerung>& liste) {
    std::string out;
    for (const auto& e : liste) {
        out += e.art + " " + e.datum.iso() + " " + std::to_string(e.tage) + " g" +
               std::to_string(e.gid);
        // A birthday has no booking, the other kinds must have one: bid is dereferenced without a
        // check. A missing age or amount prints as "-", and only utility entries say whether there
        // are meter readings.
        if (e.art == "geburtstag")
            out += " alter=" + (e.alter ? std::to_string(*e.alter) : "-");
        else
            out += " b" + std::to_string(*e.bid) + " " +
                   (e.betrag ? fmt::format("{}", *e.betrag) : "-") +
                   (e.art == "nebenkosten" ? (e.zaehler ? " zaehler" : " ohne") : "");
        out += "\n";
    }
    return out;
}

// gruss_jahr is the year of the last greeting; the default 0 matches no birthday. Returns the new
// guest's id.
long long gast(const std::string& geburtstag, int gruss_jahr = 0) {
    return kern::ex("INSERT INTO guests(name, geburtstag, gruss_jahr) VALUES('G', ?, ?)",
                    {geburtstag, gruss_jahr});
}

// A confirmed stay of guest 1 departing on `abreise` with an advance of 200.
long long abgereist(const std::string& abreise, const zahlungstest::Spalten& mehr = {}) {
    // Deposit and rest are marked as paid, so such a stay can only give a utility reminder.
    zahlungstest::Spalten s = {{"anreise", "2025-05-01"},
                               {"abreise", abreise},
                               {"anzahlung", 200.0},
                               {"anzahlung_bezahlt", "2025-04-01"},
                               {"rest_bezahlt", "2025-04-01"}};
    // The extra columns go behind the defaults and may name the same column again, such as status
    // or anzahlung. The cases rely on the later value winning.
    s.insert(s.end(), mehr.begin(), mehr.end());
    return buchung_anlegen(s);
}

struct Fall {
    const char* name;
    std::vector<std::pair<std::string, std::string>> einstellungen;
    // Runs after the database has been emptied and the settings written; booking numbers therefore
    // start at 1 in each case.
    std::function<void()> anlegen;
    std::string erwartet;
    // Stands last with a default, so that only a case with another day has to name it.
    text::Date heute = {2025, 6, 15};
};

}  // namespace

TEST(Erinnerungen, FaelleAlsTabelle) {
    zahlungstest::Datenbank db;
    const std::vector<Fall> faelle = {
        {"Geburtstag heute, in 7 und in 8 Tagen",
         {},
         [] {
             // The reach of 7 days includes its last day: the 22nd is in, the 23rd is out. The age
             // is the one reached on the birthday, 2025 - 1980 = 45.
             gast("1980-06-15");
             gast("1980-06-22");
             gast("1980-06-23");
         },
         "geburtstag 2025-06-15 0 g2 alter=45\ngeburtstag 2025-06-22 7 g3 alter=45\n"},
        {"gegrüßt in diesem Jahr, im Vorjahr; ohne Jahrgang",
         {},
         [] {
             // A greeting in 2025 silences this year's birthday, one in 2024 does not. The year
             // 0000 means an unknown birth year, so no age is given. What counts is the year of
             // the coming birthday: in the next case a greeting in 2025 does not silence
             // 2026-01-02, seen from 2025-12-30.
             gast("1980-06-16", 2025);
             gast("1980-06-17", 2024);
             gast("0000-06-18");
         },
         "geburtstag 2025-06-17 2 g3 alter=45\ngeburtstag 2025-06-18 3 g4 alter=-\n"},
        {"Jahreswechsel",
         {},
         [] { gast("1990-01-02", 2025); },
         "geburtstag 2026-01-02 3 g2 alter=36\n",
         {2025, 12, 30}},
        {"Geburtstagstage leer und ungültig zählen 7",
         {{"erinnerung_geburtstag_tage", "x"}},
         [] { gast("1980-06-22"); },
         "geburtstag 2025-06-22 7 g2 alter=45\n"},
        {"Geburtstagstage 1",
         {{"erinnerung_geburtstag_tage", "1"}},
         [] { gast("1980-06-17"); },
         ""},
        {"Zahlungen: überfällig, bald, Angebot, 61 Tage abgereist",
         {},
         [] {
             // The deposit is three days overdue and the rest due in three days; both are
             // reported.
             buchung_anlegen({{"anreise", "2025-07-01"},
                              {"abreise", "2025-07-05"},
                              {"anzahlung", 200.0},
                              {"anzahlung_frist", "2025-06-12"},
                              {"rest_frist", "2025-06-18"}});
             // An offer is reminded of its deposit like a confirmed booking. Its rest is due in
             // four days, one day too far ahead to be listed.
             buchung_anlegen({{"anreise", "2025-07-10"},
                              {"abreise", "2025-07-12"},
                              {"status", "angebot"},
                              {"anzahlung", 100.0},
                              {"anzahlung_frist", "2025-06-01"},
                              {"rest_frist", "2025-06-19"}});
             // The deposit was never paid, but the guest left 61 days ago and the expected list
             // has no entry for it.
             buchung_anlegen({{"anreise", "2025-04-10"},
                              {"abreise", "2025-04-15"},
                              {"anzahlung", 100.0},
                              {"anzahlung_frist", "2025-03-01"},
                              {"rest_bezahlt", "2025-04-01"},
                              {"nk_erledigt", "2025-05-01"}});
             const long long teil = buchung_anlegen({{"anreise", "2025-07-20"},
                                                     {"abreise", "2025-07-22"},
                                                     {"anzahlung", 300.0},
                                                     {"anzahlung_frist", "2025-06-14"},
                                                     {"rest_frist", "2025-07-01"}});
             // 100 of the 300 have been paid, yet the reminder still names the full 300.
             kern::ex(
                 "INSERT INTO teilzahlungen(booking_id, art, datum, betrag) "
                 "VALUES(?,'anzahlung','2025-06-01',100)",
                 {teil});
         },
         "anzahlung 2025-06-01 -14 g1 b2 100\nanzahlung 2025-06-12 -3 g1 b1 200\n"
         "anzahlung 2025-06-14 -1 g1 b4 300\nrest 2025-06-18 3 g1 b1 478\n"},
        {"Nebenkosten zwei Tage nach Abreise",
         {{"nk_erinnerung_tage", "2"}},
         [] {
             // With a wait of two days a departure on the 13th is due on the 15th, one on the 14th
             // is not. The other three are left out for one reason each: settled already, only an
             // offer, no advance paid.
             abgereist("2025-06-13");
             abgereist("2025-06-14");
             abgereist("2025-06-12", {{"nk_erledigt", "2025-06-14"}});
             abgereist("2025-06-11", {{"status", "angebot"}});
             abgereist("2025-06-10", {{"anzahlung", 0.0}});
         },
         "nebenkosten 2025-06-13 -2 g1 b1 - ohne\n"},
        {"Nebenkosten: Tage leer, Abreise heute, mit Zählern",
         {{"nk_erinnerung_tage", ""}},
         [] {
             // An empty setting means no wait, so today's departure is listed at once. Electricity
             // costs (200 - 100) * 0.5 = 50, which leaves 150 of the advance of 200.
             abgereist("2025-06-15",
                       {{"strom_start", 100.0}, {"strom_ende", 200.0}, {"strom_preis", 0.5}});
         },
         "nebenkosten 2025-06-15 0 g1 b1 150 zaehler\n"},
        {"Nebenkosten vor dem Stichtag",
         {{"fristen_ab", "2025-06-13"}},
         [] {
             // The cut-off day itself counts: a departure on the 13th is listed, one on the 12th
             // is not. An empty fristen_ab, two cases on, turns these entries off, and so does the
             // mode "anzahlung" after it.
             abgereist("2025-06-12");
             abgereist("2025-06-13");
         },
         "nebenkosten 2025-06-13 -2 g1 b2 - ohne\n"},
        {"Nebenkosten am selben Tag nach Buchungsnummer, nicht nach Anreise",
         {},
         [] {
             abgereist("2025-06-13", {{"anreise", "2025-06-08"}});
             abgereist("2025-06-13", {{"anreise", "2025-06-01"}});
             abgereist("2025-06-13", {{"anreise", "2025-06-04"}});
         },
         "nebenkosten 2025-06-13 -2 g1 b1 - ohne\nnebenkosten 2025-06-13 -2 g1 b2 - ohne\n"
         "nebenkosten 2025-06-13 -2 g1 b3 - ohne\n"},
        {"Nebenkosten ohne Stichtag", {{"fristen_ab", ""}}, [] { abgereist("2025-06-13"); }, ""},
        {"Nebenkosten im Anzahlungsmodus",
         {{"anzahlung_modus", "anzahlung"}},
         [] { abgereist("2025-06-13"); },
         ""},
        {"Reihenfolge",
         {},
         [] {
             // The kinds are mixed on purpose: the list is ordered by date across all of them,
             // from 10 days ago to 2 days ahead.
             abgereist("2025-06-05");
             buchung_anlegen({{"anreise", "2025-07-01"},
                              {"abreise", "2025-07-05"},
                              {"anzahlung", 200.0},
                              {"anzahlung_frist", "2025-06-12"},
                              {"rest_frist", "2025-06-15"}});
             gast("1980-06-17");
         },
         "nebenkosten 2025-06-05 -10 g1 b1 - ohne\nanzahlung 2025-06-12 -3 g1 b2 200\n"
         "rest 2025-06-15 0 g1 b2 478\ngeburtstag 2025-06-17 2 g2 alter=45\n"},
    };
    for (const Fall& f : faelle) {
        db.leeren();
        // Without a cut-off day there would be no utility entries at all. It is set before the
        // case's own settings so that a case can override it.
        zahlungstest::einstellen("fristen_ab", "2024-01-01");
        for (const auto& [k, v] : f.einstellungen) zahlungstest::einstellen(k, v);
        f.anlegen();
        EXPECT_EQ(zeilen(erinnerungen(f.heute)), f.erwartet) << f.name;
    }
}

TEST(Erinnerungen, AlsJson) {
    // The dumps fix which keys each kind writes and in what order. A birthday has no booking,
    // house or amount, and an unknown age is written as null instead of being left out.
    Erinnerung g;
    g.art = "geburtstag";
    g.datum = {2025, 6, 17};
    g.tage = 2;
    g.gast = "Eva";
    g.gid = 3;
    g.sprache = "nl";
    EXPECT_EQ(to_json(g).dump(),
              R"({"art":"geburtstag","datum":"2025-06-17","tage":2,"gast":"Eva","gid":3,)"
              R"("alter":null,"sprache":"nl"})");
    // Starts from the birthday and fills in what belongs to a booking. This kind always says
    // whether there are readings, and an amount that is not known yet is null.
    Erinnerung n = g;
    n.art = "nebenkosten";
    n.datum = {2025, 6, 13};
    n.tage = -2;
    n.bid = 9;
    n.haus = 1;
    n.anreise = "2025-06-01";
    n.sprache = "de";
    EXPECT_EQ(to_json(n).dump(),
              R"({"art":"nebenkosten","datum":"2025-06-13","tage":-2,"gast":"Eva","gid":3,)"
              R"("bid":9,"haus":1,"anreise":"2025-06-01","sprache":"de","betrag":null,)"
              R"("zaehler":false})");
    // The same object as a rest reminder: the amount moves ahead of the house, and zaehler is no
    // longer written.
    n.art = "rest";
    n.betrag = 478;
    EXPECT_EQ(to_json(n).dump(),
              R"({"art":"rest","datum":"2025-06-13","tage":-2,"gast":"Eva","gid":3,"bid":9,)"
              R"("betrag":478.0,"haus":1,"anreise":"2025-06-01","sprache":"de"})");
}

// The count follows every commit of any connection and the change of day; nothing else
// recomputes it.
TEST(Erinnerungen, AnzahlFolgtDatenbankUndTag) {
    zahlungstest::Datenbank db;
    testhilfe::Heute heute(2025, 6, 15);
    zahlungstest::einstellen("fristen_ab", "2024-01-01");
    gast("1980-06-18");
    EXPECT_EQ(erinnerungen_anzahl(), 1u);
    const auto erste = erinnerungen_aktuell();
    // Compares the pointers, not the contents: the second call must hand out the very same list.
    EXPECT_EQ(erinnerungen_aktuell(), erste);  // unchanged: the same list, not recomputed

    // A write through another connection.
    auto con = kern::db();
    con.execute("INSERT INTO guests(name, geburtstag) VALUES('H', '1980-06-19')");
    // Only the commit makes the row visible to other connections, and that is what the count has
    // to notice.
    con.commit();
    EXPECT_EQ(erinnerungen_anzahl(), 2u);

    // The next day the birthday of the 22nd comes into reach.
    gast("1980-06-23");
    // The 23rd is 8 days away on the 15th, so the write renews the list but the count stays. On
    // the 16th it is 7 days away and comes in without any write.
    EXPECT_EQ(erinnerungen_anzahl(), 2u);
    testhilfe::heute_setzen(2025, 6, 16);
    EXPECT_EQ(erinnerungen_anzahl(), 3u);

    // A failing list gives no count (the page context shows 0 then).
    kern::ex("INSERT INTO guests(name, geburtstag) VALUES('X', 'kaputt')");
    // A birthday that cannot be read makes the whole computation throw; the guest is not skipped
    // quietly.
    EXPECT_THROW(erinnerungen_anzahl(), std::exception);
    kern::ex("DELETE FROM guests WHERE name='X'");
    // The failure is not remembered: once the row is gone, the next call counts as before.
    EXPECT_EQ(erinnerungen_anzahl(), 3u);
}

// After a write the kept list reads again only the stays it touched: the utility entries
// come out as a fresh computation gives them, in place by departure and number.
TEST(Erinnerungen, NebenkostenNachSchreiben) {
    struct Fall {
        const char* was;
        // Gets the numbers of the first two of three stays and makes one change. The third leaves
        // on the same day as b, so the order by number within a day is tested too.
        std::function<void(long long a, long long b)> schreiben;
    };
    // The changes remove an entry, alter one where it stands, move one and add one. Renaming the
    // guest writes to no booking at all and still has to reach the name in the entries.
    const std::vector<Fall> faelle = {
        {"erledigt",
         [](long long, long long b) {
             kern::ex("UPDATE bookings SET nk_erledigt='2025-06-14' WHERE id=?", {b});
         }},
        {"Zähler",
         [](long long a, long long) {
             kern::ex(
                 "UPDATE bookings SET strom_start=100, strom_ende=300, strom_preis=0.5 "
                 "WHERE id=?",
                 {a});
         }},
        {"später abgereist",
         [](long long a, long long) {
             // Takes the earliest stay past the two of the 12th, so it cannot keep its first
             // place.
             kern::ex("UPDATE bookings SET abreise='2025-06-14' WHERE id=?", {a});
         }},
        {"neu dazwischen", [](long long, long long) { abgereist("2025-06-12"); }},
        {"Gast umbenannt",
         [](long long, long long) { kern::ex("UPDATE guests SET name='Peters' WHERE id=1"); }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        // A new database for each case, so no kept list of the case before can hide a missed
        // update.
        zahlungstest::Datenbank db;
        testhilfe::Heute heute(2025, 6, 15);
        zahlungstest::einstellen("fristen_ab", "2024-01-01");
        const long long a = abgereist("2025-06-10");
        const long long b = abgereist("2025-06-12");
        abgereist("2025-06-12");
        // This read matters beyond its count: it builds the kept list that the write then has to
        // update. Without it the check below would compare two first computations.
        ASSERT_EQ(erinnerungen_aktuell()->size(), 3u);
        f.schreiben(a, b);
        // Comparing the JSON covers each field that is passed on as well as the order of the
        // entries.
        EXPECT_EQ(to_json(*erinnerungen_aktuell()).dump(),
                  to_json(erinnerungen(text::Date{2025, 6, 15})).dump());
    }
}
