// The export keeps each stay's row between calls: whatever the landlord saves through the
// program's pages shows on the next export in the same process, and today still decides
// which stays are over. Today is 15.06.2025.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bookings/einrichten.hpp"
#include "bookings/export_zeilen.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "documents/einrichten.hpp"
#include "guests/einrichten.hpp"
#include "language/filter.hpp"
#include "payments/einrichten.hpp"
#include "pricing/einrichten.hpp"
#include "setup/einrichtung.hpp"
#include "tests/bookings/exportzeilen.hpp"
#include "tests/hilfe/uhr.hpp"
#include "tests/hilfe/webserver.hpp"
#include "tests/hilfe/zeilen.hpp"

using buchungen::Exportzeile;
using namespace exporttest;

namespace {

// Registered while globals are initialised, before main runs, so tests must not need anything from
// it earlier than that. The date at the end fixes today for the whole program. The port is read
// when a Browser is constructed inside a test.
auto* umgebung = testhilfe::anmelden<testhilfe::WebUmgebungAm>(
    "export-nach-schreiben",
    kern::Registrierungen{i18n::einrichten_filter,
                          {gaeste::einrichten, preise::einrichten, buchungen::einrichten,
                           zahlungen::einrichten, dokumente::einrichten, einrichtung::einrichten}},
    2025, 6, 15);

struct Browser : testhilfe::Browser {
    Browser() : testhilfe::Browser(umgebung->port()) {}
    // A save answers with a redirect.
    void speichern(const std::string& pfad, const httplib::Params& felder = {}) {
        // EXPECT rather than ASSERT: a refused save is reported with its path, and the case still
        // goes on to compare the rows.
        EXPECT_EQ(post(pfad, felder).status, 302) << pfad;
    }
};

// Ids of one house, two guests and three bookings. Measured against 15 June, stay (1 to 8 June)
// and nachbar (May) are over, while morgen departs on the 16th and must stay out of the export.
struct Bestand {
    int64_t haus, anna, jan, stay, nachbar, morgen;
    std::string pfad;  // of `stay`
};

// Builds the same starting data for each case. Rows that refer to others are deleted first,
// bookings before guests and houses. Settings are wiped too, so a tax rate saved by one case
// cannot reach the next. The script's BEGIN stays open until the commit, which comes before the
// helpers that are not handed this connection.
Bestand bestand() {
    auto con = kern::db();
    con.script(
        "BEGIN; DELETE FROM teilzahlungen; DELETE FROM documents; DELETE FROM positionen; "
        "DELETE FROM saisonpreise; DELETE FROM bookings; DELETE FROM guests; "
        "DELETE FROM houses; DELETE FROM settings; INSERT INTO settings(key,value) "
        "VALUES('einrichtung_fertig','Testumgebung');");
    kern::einstellungen_vorbelegen(con);
    con.commit();
    Bestand s;
    s.haus = testhilfe::haus_anlegen("Seeblick", {{"preis_nacht", 100}, {"endreinigung", 50}});
    s.anna = testhilfe::gast_anlegen("Anna Müller");
    s.jan = testhilfe::gast_anlegen("Jan de Vries", {{"land", "NL"}});
    // Seven nights at 100 plus 50 cleaning, with a utility advance of 50. The amounts expected in
    // the cases below are worked out from these numbers.
    s.stay =
        testhilfe::buchung_mit(s.haus, s.anna, "2025-06-01", "2025-06-08",
                               {{"preis_nacht", 100}, {"endreinigung", 50}, {"anzahlung", 50}});
    s.nachbar = testhilfe::buchung_mit(s.haus, s.jan, "2025-05-01", "2025-05-05",
                                       {{"preis_nacht", 90}, {"rest_bezahlt", "2025-05-01"}});
    s.morgen = testhilfe::buchung_anlegen(s.haus, s.jan, "2025-06-12", "2025-06-16");
    s.pfad = "/buchung/" + std::to_string(s.stay);
    return s;
}

// The rows worked out afresh: inside a Bindung nothing kept is used.
std::vector<Exportzeile> frisch() {
    auto con = kern::db();
    // Must be a named local: it has to live until export_zeilen has returned, otherwise the kept
    // rows could be used and the comparison would prove nothing.
    const kern::Bindung bindung(con);
    return buchungen::export_zeilen();
}

}  // namespace

// Each case exports once so that rows are kept, saves something through a page, exports again, and
// checks both the field concerned and the whole result against rows worked out afresh.
TEST(ExportNachSchreiben, JedeAenderungZeigtSich) {
    // aendern makes the change through the browser, and pruefen gets the rows exported after it. A
    // new kind of change needs just another entry in the list.
    struct Fall {
        const char* was;
        std::function<void(const Bestand&, Browser&)> aendern;
        std::function<void(const Bestand&, const std::vector<Exportzeile>&)> pruefen;
    };
    const std::vector<Fall> faelle = {
        {"Teilzahlung deckt die Miete",
         [](const Bestand& s, Browser& b) {
             // 5000 is far above the rent of this stay, so the case does not depend on the exact
             // total. The rent then counts as paid on the date of the part payment.
             b.speichern(s.pfad + "/teilzahlung",
                         {{"art", "rest"}, {"betrag", "5000"}, {"datum", "2025-06-14"}});
         },
         [](const Bestand& s, const auto& z) {
             EXPECT_EQ(von(z, s.stay).miete_bezahlt, tag(2025, 6, 14));
         }},
        {"Miete als bezahlt markiert",
         [](const Bestand& s, Browser& b) {
             b.speichern(s.pfad + "/bezahlt/rest",
                         {{"kontrollfeld", "1"}, {"bezahlt", "1"}, {"datum", "2025-06-13"}});
         },
         [](const Bestand& s, const auto& z) {
             EXPECT_EQ(von(z, s.stay).miete_bezahlt, tag(2025, 6, 13));
             // With the rent marked as paid, the part about the rent drops out of the status and
             // the missing meter readings remain.
             EXPECT_EQ(von(z, s.stay).status_text, xlsx::Value("Zählerstände fehlen"));
         }},
        {"Zählerstände eingetragen",
         [](const Bestand& s, Browser& b) {
             // The price is typed with a decimal comma. 150 - 100 = 50 kWh at 0.4 cost 20, and the
             // advance of 50 less 20 leaves the balance of 30.
             b.speichern(s.pfad + "/verbrauch",
                         {{"strom_start", "100"}, {"strom_ende", "150"}, {"strom_preis", "0,4"}});
         },
         [](const Bestand& s, const auto& z) {
             EXPECT_EQ(von(z, s.stay).strom_kwh, xlsx::Value(50.0));
             EXPECT_EQ(von(z, s.stay).saldo, xlsx::Value(30.0));
         }},
        {"Zuschlag hinzugefügt",
         [](const Bestand& s, Browser& b) {
             b.speichern(s.pfad + "/position", {{"pos_typ", "zuschlag"},
                                                {"pos_text", "Boot"},
                                                {"pos_menge", "1"},
                                                {"pos_preis", "35"}});
         },
         [](const Bestand& s, const auto& z) {
             EXPECT_EQ(von(z, s.stay).zuschlaege, xlsx::Value(35.0));
         }},
        {"Rechnung ausgestellt",
         [](const Bestand& s, Browser& b) { b.speichern(s.pfad + "/dokument/rechnung"); },
         [](const Bestand& s, const auto& z) {
             const auto d = kern::q1("SELECT nummer FROM documents WHERE booking_id=?", {s.stay});
             // Guards the dereference below. Inside a lambda ASSERT leaves just the lambda, so the
             // loop still compares all rows with the fresh ones.
             ASSERT_TRUE(d);
             EXPECT_EQ(von(z, s.stay).rechnung_nr, xlsx::Value((*d)["nummer"].str()));
         }},
        {"Gast bearbeitet",
         [](const Bestand& s, Browser& b) {
             b.speichern("/gast/" + std::to_string(s.anna),
                         {{"name", "Anna Berg"}, {"land", "BE"}});
         },
         [](const Bestand& s, const auto& z) {
             EXPECT_EQ(von(z, s.stay).gast, xlsx::Value("Anna Berg"));
             EXPECT_EQ(von(z, s.stay).land, xlsx::Value("BE"));
         }},
        {"Haus umbenannt",
         [](const Bestand& s, Browser& b) {
             b.speichern("/einstellungen", {{"h" + std::to_string(s.haus) + "_name", "Düne"}});
         },
         [](const Bestand& s, const auto& z) {
             // Checked on the neighbouring stay: a new house name has to reach the rows of other
             // bookings in that house as well.
             EXPECT_EQ(von(z, s.nachbar).haus, xlsx::Value("Düne"));
         }},
        // the tourist tax is a share of the accommodation: 7 nights at 100
        {"Einstellung der Preise",
         [](const Bestand&, Browser& b) {
             b.speichern("/einstellungen", {{"steuer_prozent", "10"}});
         },
         [](const Bestand& s, const auto& z) {
             EXPECT_EQ(von(z, s.stay).steuer, xlsx::Value(70.0));
             // 700 accommodation + 50 cleaning + 70 tax = 820. The advance of 50 is not part of
             // the rent.
             EXPECT_EQ(von(z, s.stay).miete, xlsx::Value(820.0));
         }},
        {"Buchung storniert",
         [](const Bestand& s, Browser& b) {
             // The form is sent with house, guest and dates unchanged, so the status alone makes
             // the row disappear.
             b.speichern(s.pfad + "/bearbeiten", {{"house_id", std::to_string(s.haus)},
                                                  {"guest_id", std::to_string(s.anna)},
                                                  {"anreise", "2025-06-01"},
                                                  {"abreise", "2025-06-08"},
                                                  {"status", "storniert"}});
         },
         [](const Bestand& s, const auto& z) {
             EXPECT_EQ(nummern(z), std::vector<int64_t>{s.nachbar});
         }},
        {"neue Buchung bis heute",
         [](const Bestand& s, Browser& b) {
             // 9 to 11 June fits between stay, which leaves on the 8th, and morgen, which arrives
             // on the 12th, and is over by today.
             b.speichern("/buchung/neu", {{"house_id", std::to_string(s.haus)},
                                          {"guest_id", std::to_string(s.jan)},
                                          {"anreise", "2025-06-09"},
                                          {"abreise", "2025-06-11"},
                                          {"status", "bestaetigt"},
                                          {"trotzdem", "1"}});
         },
         [](const Bestand& s, const auto& z) {
             // speichern does not return the response, so the id of the new booking is read from
             // the table.
             const int64_t neu = (*kern::q1("SELECT MAX(id) FROM bookings"))[size_t{0}].as_int();
             EXPECT_EQ(nummern(z), (std::vector<int64_t>{s.nachbar, s.stay, neu}));
         }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        const Bestand s = bestand();
        Browser b;
        // This export has to come before the change. Without it no rows would be kept yet, and a
        // stale row could not show up.
        const auto vorher = buchungen::export_zeilen();
        ASSERT_EQ(nummern(vorher), (std::vector<int64_t>{s.nachbar, s.stay}));
        EXPECT_EQ(vorher, buchungen::export_zeilen()) << "kept rows as worked out";
        f.aendern(s, b);
        const auto nachher = buchungen::export_zeilen();
        f.pruefen(s, nachher);
        const auto erwartet = frisch();
        // Equal numbers also mean equal length, which the index into both vectors below relies on.
        ASSERT_EQ(nummern(nachher), nummern(erwartet));
        for (size_t i = 0; i < nachher.size(); ++i)
            EXPECT_TRUE(nachher[i] == erwartet[i]) << "Buchung " << nummern(nachher)[i];
    }
}

// No commit between the exports: the stay departing tomorrow joins once the day has come.
TEST(ExportNachSchreiben, HeuteEntscheidet) {
    const Bestand s = bestand();
    EXPECT_EQ(nummern(buchungen::export_zeilen()), (std::vector<int64_t>{s.nachbar, s.stay}));
    testhilfe::heute_setzen(2025, 6, 16);
    const auto morgen = buchungen::export_zeilen();
    // The date is set back before the checks, since the environment is shared with other tests.
    // The last export then shows that the stay leaves the rows again when the day goes back.
    testhilfe::heute_setzen(2025, 6, 15);
    EXPECT_EQ(nummern(morgen), (std::vector<int64_t>{s.nachbar, s.stay, s.morgen}));
    EXPECT_EQ(nummern(buchungen::export_zeilen()), (std::vector<int64_t>{s.nachbar, s.stay}));
}
