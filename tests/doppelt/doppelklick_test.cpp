// A double click sends the same POST twice at once: every route that checks before it writes
// (through the one write path) must write once. Each case is fired many times, since one round
// may miss the overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <latch>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include "bookings/einrichten.hpp"
#include "cashbook/einrichten.hpp"
#include "core/import_datei.hpp"
#include "guests/einrichten.hpp"
#include "guests/gaeste_import_seite.hpp"
#include "guests/import_abgleich.hpp"
#include "housekeeping/einrichten.hpp"
#include "language/filter.hpp"
#include "lib/platform/atomic_file.hpp"
#include "payments/einrichten.hpp"
#include "pricing/einrichten.hpp"
#include "pricing/kaution_routen.hpp"
#include "tests/hilfe/webserver.hpp"
#include "tests/pricing/aufenthalte.hpp"

namespace {

auto* umgebung = testhilfe::anmelden<testhilfe::WebUmgebungAm>(
    "doppelklick",
    kern::Registrierungen{
        i18n::einrichten_filter,
        {gaeste::einrichten, preise::einrichten, buchungen::einrichten, zahlungen::einrichten,
         kassenbuch::einrichten, housekeeping::einrichten}},
    2025, 6, 15);

// One commit: the rounds are many.
void leeren() {
    kern::db().script(
        "BEGIN; DELETE FROM teilzahlungen; DELETE FROM documents; DELETE FROM positionen; "
        "DELETE FROM kasse; DELETE FROM bookings; DELETE FROM guests; DELETE FROM houses; "
        "COMMIT;");
}

struct Post {
    std::string pfad;
    httplib::Params felder;
};

// A confirmed stay of two adults in July in a house of its own.
long long buchung() {
    return aufenthalte::anlegen({aufenthalte::haus(), "2025-07-01", "2025-07-08", 2, 0});
}

std::string zahl(long long n) {
    return std::to_string(n);
}

long long teilzahlung(long long bid, const char* art, double betrag) {
    return kern::ex("INSERT INTO teilzahlungen(booking_id, art, datum, betrag) VALUES(?,?,?,?)",
                    {bid, art, "2025-06-01", betrag});
}

long long kasseneintrag(const char* text) {
    return kern::ex("INSERT INTO kasse(datum, typ, kategorie, betrag, text) VALUES(?,?,?,?,?)",
                    {"2025-06-10", "ausgabe", "Reinigung", 40.0, text});
}

// A preview of 50 new guests, as an upload leaves it.
Post import_vorschau() {
    std::vector<gaeste_import::ImportGast> liste(50);
    for (size_t i = 0; i < liste.size(); ++i) liste[i].name = "Gast " + std::to_string(i);
    gaeste_import::import_abgleich(liste);
    const std::string text = gaeste_import::vorschau_text(liste);
    platform::write_file_atomic(kern::import_datei(), text);
    Post p{"/gaeste/import/uebernehmen", {{"vorschau", gaeste_import::vorschau_id(text)}}};
    for (size_t i = 0; i < liste.size(); ++i) p.felder.emplace("auswahl", std::to_string(i));
    return p;
}

// A paid deposit of 400 € that the house's utility average raises to 650 €.
Post bezahlte_kaution() {
    const long long bid =
        aufenthalte::anlegen({aufenthalte::haus_mit_schnitt(), "2025-07-01", "2025-07-15", 4, 2});
    kern::ex("UPDATE bookings SET anzahlung=400, anzahlung_bezahlt='2025-05-01' WHERE id=?", {bid});
    return {"/buchung/" + std::to_string(bid) + "/kaution-erhoehen", {}};
}

Post neue_buchung() {
    const long long h = aufenthalte::haus();
    const long long g = kern::ex("INSERT INTO guests(name) VALUES('Jan de Vries')");
    return {"/buchung/neu",
            {{"house_id", zahl(h)},
             {"guest_id", zahl(g)},
             {"anreise", "2025-08-01"},
             {"abreise", "2025-08-08"},
             {"erwachsene", "2"},
             {"kinder", "0"},
             {"status", "bestaetigt"}}};
}

Post zeitraum_aendern() {
    return {"/buchung/" + zahl(buchung()) + "/zeitraum",
            {{"anreise", "2025-07-02"}, {"abreise", "2025-07-09"}}};
}

Post gaeste_aendern() {
    return {"/buchung/" + zahl(buchung()) + "/gaeste", {{"erwachsene", "3"}, {"kinder", "1"}}};
}

Post gebucht_aendern() {
    return {"/buchung/" + zahl(buchung()) + "/gebucht", {{"gebucht", "2025-06-01"}}};
}

Post buchung_loeschen() {
    buchung();
    return {"/buchung/" + zahl(buchung()) + "/loeschen", {}};
}

Post teilzahlung_loeschen() {
    const long long bid = buchung();
    teilzahlung(bid, "rest", 100);
    return {"/teilzahlung/" + zahl(teilzahlung(bid, "rest", 50)) + "/loeschen", {}};
}

// Back to open, and the rest's two part payments removed: the deposit's one stays.
Post zahlung_zuruecksetzen() {
    const long long bid = buchung();
    teilzahlung(bid, "anzahlung", 200);
    teilzahlung(bid, "rest", 100);
    teilzahlung(bid, "rest", 50);
    return {"/buchung/" + zahl(bid) + "/bezahlt/rest",
            {{"zuruecksetzen", "1"}, {"teile_loeschen", "1"}}};
}

Post kasse_loeschen() {
    kasseneintrag("bleibt");
    return {"/kasse/" + zahl(kasseneintrag("weg")) + "/loeschen", {}};
}

Post flugdaten() {
    const std::string n = zahl(buchung());
    return {"/housekeeping/flug",
            {{"flug_an_" + n, "LH 123"},
             {"zeit_an_" + n, "14:30"},
             {"flug_ab_" + n, ""},
             {"zeit_ab_" + n, ""}}};
}

// How often a note line occurs in all bookings' notes.
std::string notizen_mit(const std::string& text) {
    return "SELECT COALESCE(SUM((length(notizen)-length(replace(notizen,'" + text +
           "','')))/length('" + text + "')),0) FROM bookings";
}

struct Fall {
    const char* name;
    std::function<Post()> vorbereiten;
    std::string zaehlen;
    int64_t erwartet;
    // the answer of the later request when it finds the work done (the form again, or
    // nothing left to remove)
    int danach = 302;
};

void PrintTo(const Fall& f, std::ostream* os) {
    *os << f.name;
}

const Fall faelle[] = {
    {"Gäste-Import übernehmen", import_vorschau, "SELECT COUNT(*) FROM guests", 50},
    {"Kaution erhöhen", bezahlte_kaution,
     "SELECT COUNT(*) FROM teilzahlungen WHERE notiz='ursprüngliche Kaution'", 1},
    {"Buchung anlegen", neue_buchung, "SELECT COUNT(*) FROM bookings", 1, 200},
    {"Zeitraum ändern", zeitraum_aendern, notizen_mit("Zeitraum geändert von"), 1},
    {"Gäste ändern", gaeste_aendern,
     "SELECT COUNT(*) FROM bookings WHERE erwachsene=3 AND kinder=1", 1},
    {"Gebucht am ändern", gebucht_aendern,
     "SELECT COUNT(*) FROM bookings WHERE gebucht_am='2025-06-01'", 1},
    {"Buchung löschen", buchung_loeschen, "SELECT COUNT(*) FROM bookings", 1},
    {"Teilzahlung löschen", teilzahlung_loeschen, "SELECT COUNT(*) FROM teilzahlungen", 1, 404},
    {"Zahlung zurücksetzen", zahlung_zuruecksetzen, "SELECT COUNT(*) FROM teilzahlungen", 1},
    {"Kassenbuch-Eintrag löschen", kasse_loeschen, "SELECT COUNT(*) FROM kasse", 1, 404},
    {"Flugdaten speichern", flugdaten, "SELECT COUNT(*) FROM bookings WHERE flug_an='LH 123'", 1},
};

}  // namespace

// One case per route, so the suite can run them side by side.
class Doppelklick : public ::testing::TestWithParam<Fall> {};

INSTANTIATE_TEST_SUITE_P(Routen, Doppelklick, ::testing::ValuesIn(faelle));

TEST_P(Doppelklick, ZweiGleichzeitigePostsSchreibenEinmal) {
    const Fall& f = GetParam();
    for (int runde = 0; runde < 40; ++runde) {
        SCOPED_TRACE(std::string(f.name) + ", Runde " + std::to_string(runde));
        leeren();
        const Post p = f.vorbereiten();
        std::latch los(2);
        int status[2] = {0, 0};
        {
            std::jthread a([&] {
                testhilfe::Browser b(umgebung->port());
                los.arrive_and_wait();
                status[0] = b.post(p.pfad, p.felder).status;
            });
            testhilfe::Browser b(umgebung->port());
            los.arrive_and_wait();
            status[1] = b.post(p.pfad, p.felder).status;
        }
        // one of them did the work, the other found it done
        const int erste = std::min(status[0], status[1]), zweite = std::max(status[0], status[1]);
        EXPECT_EQ(erste, std::min(302, f.danach)) << status[0] << " " << status[1];
        EXPECT_EQ(zweite, std::max(302, f.danach)) << status[0] << " " << status[1];
        EXPECT_EQ(kern::q1(f.zaehlen)->operator[](0).as_int(), f.erwartet);
        if (::testing::Test::HasFailure()) return;
    }
}
