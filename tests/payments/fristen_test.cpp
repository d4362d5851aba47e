/*
 * Checks how due dates and payment targets for a booking's deposit and rest follow from its
 * columns, its documents and the settings. A table drives most of it: each row builds one booking
 * in an emptied database and compares fristen and zahlungsziele, written as short texts, with the
 * expected ones. The two results are linked: where fristen yields a date, the target repeats it
 * with the flag false, and where it yields none, the target is computed and flagged true. Smaller
 * tests cover the optional document maps, the parsing of day counts and the JSON form.
 */
#include "payments/fristen.hpp"

#include <gtest/gtest.h>

#include "core/fehler.hpp"
#include "tests/hilfe/zeilen.hpp"
#include "tests/payments/hilfe.hpp"

using namespace zahlungen;
using zahlungstest::Spalten;

namespace {

// "2024-03-15 auto", "2024-04-01 hand", "- hand" (no date, flag false), "- auto".
std::string als_text(const Termin& t) {
    // The flag is printed even without a date, because "- auto" and "- hand" are different
    // results: a target that cannot be computed is "- auto", a due date that does not apply is "-
    // hand".
    return (t.first ? t.first->iso() : "-") + (t.second ? " auto" : " hand");
}

// One document to create for the booking: its kind, such as "angebot" or "rechnung", and its date.
struct Dokument {
    const char* art;
    const char* datum;
};

// One row of the table: what to set up, then the four texts expected from it.
struct Fall {
    const char* name;
    // Only the differences from the seeded settings. They are applied after the common cut-over
    // date, so a row can replace that too.
    kern::Einstellungen einstellungen;
    // Merged over the defaults of buchung_anlegen. No row here changes the arrival, so the rest
    // counts back from 2024-06-01 throughout.
    Spalten spalten;
    // Order does not matter to the result: with offers of 02-20 and 02-10 the earlier one counts,
    // so the deposit is due on 02-24.
    std::vector<Dokument> dokumente;
    // Expected from fristen both with and without the document maps. Here "auto" marks a computed
    // date, and "hand" a date entered on the booking or no date.
    const char* anzahlung;  // fristen
    const char* rest;
    // The flag reads the other way round than in the two fields above: "hand" means the target is
    // a real due date taken over from fristen, "auto" that it was only computed.
    const char* ziel_anzahlung;  // zahlungsziele with the offer map
    const char* ziel_rest;
};

// Created 2024-03-01 10:00 (after the cut-over of 2024-01-01), arrival 2024-06-01, deposit 200.
const Spalten NEU = {{"erstellt", "2024-03-01T10:00:00"}, {"anzahlung", 200.0}};

}  // namespace

// Covers the rules and their precedence. Dates entered by hand win even for a portal booking
// created before the cut-over; an entered date that cannot be read gives no due date instead of
// falling back to the computed one.
TEST(Fristen, FaelleAlsTabelle) {
    zahlungstest::Datenbank db;
    // With 14 days, the deposit is due 14 days after the earliest offer, or after creation if
    // there is none: 03-01 gives 03-15. The rest is due 14 days before arrival: 06-01 gives 05-18.
    // With ab_rechnung it runs from the earliest invoice instead, 03-10 giving 03-24, but no later
    // than arrival: 05-25 would give 06-08 and is cut to 06-01. For targets a booking date beats
    // the offer: 02-20 gives 03-05 although an offer of 02-01 exists.
    const std::vector<Fall> faelle = {
        {"Standard",
         {},
         NEU,
         {},
         "2024-03-15 auto",
         "2024-05-18 auto",
         "2024-03-15 hand",
         "2024-05-18 hand"},
        {"ab Rechnung, Rechnung früh",
         {{"zahlungsziel_modus", "ab_rechnung"}},
         NEU,
         {{"rechnung", "2024-03-10"}, {"rechnung", "2024-04-01"}},
         "2024-03-15 auto",
         "2024-03-24 auto",
         "2024-03-15 hand",
         "2024-03-24 hand"},
        {"ab Rechnung, höchstens Anreise",
         {{"zahlungsziel_modus", "ab_rechnung"}},
         NEU,
         {{"rechnung", "2024-05-25"}},
         "2024-03-15 auto",
         "2024-06-01 auto",
         "2024-03-15 hand",
         "2024-06-01 hand"},
        {"ab Rechnung ohne Rechnung",
         {{"zahlungsziel_modus", "ab_rechnung"}},
         NEU,
         {},
         "2024-03-15 auto",
         "2024-05-18 auto",
         "2024-03-15 hand",
         "2024-05-18 hand"},
        {"vor_anreise übergeht Rechnung",
         {{"zahlungsziel_modus", "vor_anreise"}},
         NEU,
         {{"rechnung", "2024-03-10"}},
         "2024-03-15 auto",
         "2024-05-18 auto",
         "2024-03-15 hand",
         "2024-05-18 hand"},
        {"frühestes Angebot zählt",
         {},
         NEU,
         {{"angebot", "2024-02-20"}, {"angebot", "2024-02-10"}, {"rechnung", "2024-01-01"}},
         "2024-02-24 auto",
         "2024-05-18 auto",
         "2024-02-24 hand",
         "2024-05-18 hand"},
        {"Angebot nach Erstellung",
         {},
         NEU,
         {{"angebot", "2024-03-05"}},
         "2024-03-19 auto",
         "2024-05-18 auto",
         "2024-03-19 hand",
         "2024-05-18 hand"},
        {"Portal",
         {},
         {{"erstellt", "2024-03-01T10:00:00"}, {"anzahlung", 200.0}, {"quelle", "micazu"}},
         {{"angebot", "2024-02-20"}},
         "- hand",
         "- hand",
         "2024-03-05 auto",
         "2024-05-18 auto"},
        {"Übernahme",
         {},
         {{"erstellt", "2024-03-01"}, {"anzahlung", 200.0}, {"quelle", "excel"}},
         {},
         "- hand",
         "- hand",
         "2024-03-15 auto",
         "2024-05-18 auto"},
        {"Quelle leer zählt als manuell",
         {},
         {{"erstellt", "2024-03-01T10:00:00"}, {"anzahlung", 200.0}, {"quelle", ""}},
         {},
         "2024-03-15 auto",
         "2024-05-18 auto",
         "2024-03-15 hand",
         "2024-05-18 hand"},
        {"Stichtag leer",
         {{"fristen_ab", ""}},
         NEU,
         {},
         "- hand",
         "- hand",
         "2024-03-15 auto",
         "2024-05-18 auto"},
        {"am Stichtag erstellt",
         {{"fristen_ab", "2024-03-01"}},
         NEU,
         {},
         "2024-03-15 auto",
         "2024-05-18 auto",
         "2024-03-15 hand",
         "2024-05-18 hand"},
        {"am Vortag erstellt",
         {{"fristen_ab", "2024-03-01"}},
         {{"erstellt", "2024-02-29T23:59:00"}, {"anzahlung", 200.0}},
         {},
         "- hand",
         "- hand",
         "2024-03-14 auto",
         "2024-05-18 auto"},
        {"Anzahlung 0",
         {},
         {{"erstellt", "2024-03-01T10:00:00"}, {"anzahlung", 0.0}},
         {},
         "- hand",
         "2024-05-18 auto",
         "2024-03-15 auto",
         "2024-05-18 hand"},
        {"Anzahlung NULL",
         {},
         {{"erstellt", "2024-03-01T10:00:00"}, {"anzahlung", nullptr}},
         {},
         "- hand",
         "2024-05-18 auto",
         "2024-03-15 auto",
         "2024-05-18 hand"},
        {"von Hand, Portal, ab Rechnung",
         {{"zahlungsziel_modus", "ab_rechnung"}},
         {{"erstellt", "2023-03-01"},
          {"quelle", "micazu"},
          {"anzahlung_frist", "2024-04-01"},
          {"rest_frist", "2024-05-01"}},
         {{"rechnung", "2024-03-10"}},
         "2024-04-01 hand",
         "2024-05-01 hand",
         "2024-04-01 hand",
         "2024-05-01 hand"},
        {"bezahlt ohne Buchungsdatum",
         {},
         {{"erstellt", "2024-03-01T10:00:00"},
          {"anzahlung", 0.0},
          {"anzahlung_bezahlt", "2024-03-02"}},
         {},
         "- hand",
         "2024-05-18 auto",
         "- auto",
         "2024-05-18 hand"},
        {"Buchungsdatum vor Angebot",
         {},
         {{"erstellt", "2024-03-01T10:00:00"},
          {"quelle", "micazu"},
          {"gebucht_am", "2024-02-20"},
          {"anzahlung_bezahlt", "2024-03-02"}},
         {{"angebot", "2024-02-01"}},
         "- hand",
         "- hand",
         "2024-03-05 auto",
         "2024-05-18 auto"},
        // an older version or a hand edit: no due date, the target is computed
        {"von Hand unlesbar",
         {},
         {{"erstellt", "2024-03-01T10:00:00"},
          {"anzahlung", 200.0},
          {"anzahlung_frist", "04.03.2024"},
          {"rest_frist", "2024-02-30"}},
         {},
         "- hand",
         "- hand",
         "2024-03-15 auto",
         "2024-05-18 auto"},
        {"Buchungsdatum unlesbar",
         {},
         {{"erstellt", "2024-03-01T10:00:00"}, {"quelle", "micazu"}, {"gebucht_am", "20.02.2024"}},
         {},
         "- hand",
         "- hand",
         "- auto",
         "2024-05-18 auto"},
        {"Tage leer zählen 14",
         {{"anzahlung_frist_tage", ""}, {"rest_frist_tage", ""}},
         NEU,
         {},
         "2024-03-15 auto",
         "2024-05-18 auto",
         "2024-03-15 hand",
         "2024-05-18 hand"},
        {"Tage keine ganze Zahl zählen 14",
         {{"anzahlung_frist_tage", "1,5"}, {"rest_frist_tage", "x"}},
         NEU,
         {},
         "2024-03-15 auto",
         "2024-05-18 auto",
         "2024-03-15 hand",
         "2024-05-18 hand"},
        {"Tage 0 und 7",
         {{"anzahlung_frist_tage", "0"}, {"rest_frist_tage", " 7 "}},
         NEU,
         {},
         "2024-03-01 auto",
         "2024-05-25 auto",
         "2024-03-01 hand",
         "2024-05-25 hand"},
        {"Zieltage",
         {{"zahlungsziel_modus", "ab_rechnung"}, {"zahlungsziel_tage", "3"}},
         NEU,
         {{"rechnung", "2024-03-10"}},
         "2024-03-15 auto",
         "2024-03-13 auto",
         "2024-03-15 hand",
         "2024-03-13 hand"},
    };
    // f.name goes into each message, since all rows share the same assertion lines.
    for (const Fall& f : faelle) {
        // Removes the previous row's booking and documents; otherwise the maps read below would
        // still contain them.
        db.leeren();
        // The row's settings are changed in s alone and handed to the functions as an argument;
        // nothing is written to the settings table.
        kern::Einstellungen s = kern::get_settings();
        // Must come before the row's own settings: "Stichtag leer" replaces it with an empty
        // value, which switches computed due dates off.
        s["fristen_ab"] = "2024-01-01";
        for (const auto& [k, v] : f.einstellungen) s[k] = v;
        const long long bid = zahlungstest::buchung_anlegen(f.spalten);
        // The documents need the id of the booking, so the booking is inserted first.
        for (const Dokument& d : f.dokumente) testhilfe::dokument_anlegen(bid, d.art, "1", d.datum);
        const sql::Row b = zahlungstest::buchung(bid);
        // Read only after the documents are in place, as the maps hold what the tables contained
        // at that moment.
        const Dokumentdaten angebote = angebotsdaten();
        const Dokumentdaten rechnungen = rechnungsdaten();

        // Without maps, fristen looks up this booking's offers and invoices itself.
        const Termine fr = fristen(b, s);
        EXPECT_EQ(als_text(fr.anzahlung), f.anzahlung) << f.name;
        EXPECT_EQ(als_text(fr.rest), f.rest) << f.name;
        // Only the offers are passed in. The rest target still follows the invoice in the
        // ab_rechnung rows, for example 03-13 with three days.
        const Termine zi = zahlungsziele(b, s, &angebote);
        EXPECT_EQ(als_text(zi.anzahlung), f.ziel_anzahlung) << f.name;
        EXPECT_EQ(als_text(zi.rest), f.ziel_rest) << f.name;

        // The maps read once for all bookings give what the queries per booking give.
        const Termine fr_karten = fristen(b, s, &angebote, &rechnungen);
        EXPECT_EQ(als_text(fr_karten.anzahlung), f.anzahlung) << f.name;
        EXPECT_EQ(als_text(fr_karten.rest), f.rest) << f.name;
    }
}

// Tells a missing map from a map without the booking. The first makes fristen query the database,
// the second is taken as the answer "no offer".
TEST(Fristen, AngebotskarteOhneBuchungGibtKeinAngebotsdatum) {
    zahlungstest::Datenbank db;
    kern::Einstellungen s = kern::get_settings();
    s["fristen_ab"] = "2024-01-01";
    const long long bid = zahlungstest::buchung_anlegen(NEU);
    testhilfe::dokument_anlegen(bid, "angebot", "1", "2024-02-01");
    // Deliberately empty although the offer exists: the deposit then runs from creation, 03-01 to
    // 03-15, while the call without a map finds the offer of 02-01 and gives 02-15.
    const Dokumentdaten leer;
    EXPECT_EQ(als_text(fristen(zahlungstest::buchung(bid), s, &leer).anzahlung), "2024-03-15 auto");
    EXPECT_EQ(als_text(fristen(zahlungstest::buchung(bid), s).anzahlung), "2024-02-15 auto");
    // Targets look at no offer unless a map is passed.
    kern::ex("UPDATE bookings SET quelle='micazu' WHERE id=?", {bid});
    // The switch to a portal source is needed for this check: a manual booking has a due date of
    // its own, 02-15 from the offer, and the target would simply repeat it.
    EXPECT_EQ(als_text(zahlungsziele(zahlungstest::buchung(bid), s).anzahlung), "2024-03-15 auto");
}

// A value counts only if the whole text, apart from surrounding blanks, is an integer with an
// optional sign. Anything else, including a number too large for the type, gives the default, here
// 9, which no valid row yields.
TEST(Fristen, TageEinstellung) {
    const std::vector<std::pair<std::string, long>> faelle = {{"14", 14},
                                                              {"0", 0},
                                                              {" 7 ", 7},
                                                              {"+3", 3},
                                                              {"-2", -2},
                                                              {"", 9},
                                                              {"x", 9},
                                                              {"1.5", 9},
                                                              {"1,5", 9},
                                                              {"7 Tage", 9},
                                                              {"99999999999999999999", 9},
                                                              {"   +0000000000021   ", 21}};
    // Negative values pass through unchanged, so the range is not limited here. Leading zeros
    // neither make the number octal nor count as overflow: "+0000000000021" is 21.
    for (const auto& [v, erwartet] : faelle)
        EXPECT_EQ(tage_einstellung({{"k", v}}, "k", 9), erwartet) << v;
    // A key that is absent behaves like an empty value.
    EXPECT_EQ(tage_einstellung({}, "k", 9), 9);
}

// Fixes the exact JSON text: each entry is a pair of date and flag, and a missing date becomes
// null instead of being dropped.
TEST(Fristen, AlsJson) {
    // The first entry is the deposit, the second the rest.
    const Termine t{{text::Date{2024, 3, 15}, true}, {std::nullopt, false}};
    EXPECT_EQ(to_json(t).dump(), R"({"anzahlung":["2024-03-15",true],"rest":[null,false]})");
    // Access by name must reach the same entry as the JSON key.
    EXPECT_EQ(als_text(t["rest"]), "- hand");
}
