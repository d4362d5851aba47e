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

#include <httplib.h>

#include "bookings/einrichten.hpp"
#include "calendar_feeds/einrichten.hpp"
#include "cashbook/einrichten.hpp"
#include "core/einstellungen.hpp"
#include "core/geheimnisse.hpp"
#include "core/import_datei.hpp"
#include "documents/dokumente.hpp"
#include "documents/einrichten.hpp"
#include "guests/einrichten.hpp"
#include "guests/gaeste_import_seite.hpp"
#include "guests/import_abgleich.hpp"
#include "housekeeping/einrichten.hpp"
#include "language/filter.hpp"
#include "lib/platform/atomic_file.hpp"
#include "payments/einrichten.hpp"
#include "pricing/einrichten.hpp"
#include "pricing/kaution_routen.hpp"
#include "setup/einrichtung.hpp"
#include "tests/hilfe/mailserver.hpp"
#include "tests/hilfe/webserver.hpp"
#include "tests/pricing/aufenthalte.hpp"

namespace {

auto* umgebung = testhilfe::anmelden<testhilfe::WebUmgebungAm>(
    "doppelklick",
    kern::Registrierungen{
        i18n::einrichten_filter,
        {gaeste::einrichten, preise::einrichten, buchungen::einrichten, zahlungen::einrichten,
         kassenbuch::einrichten, housekeeping::einrichten, dokumente::einrichten,
         kalender_feeds::einrichten, einrichtung::einrichten}},
    2025, 6, 15);

// One commit: the rounds are many. The settings go back to their defaults, since the
// settings pages save a whole form.
void leeren() {
    auto con = kern::db();
    con.script(
        "BEGIN; DELETE FROM teilzahlungen; DELETE FROM documents; DELETE FROM positionen; "
        "DELETE FROM kasse; DELETE FROM kasse_dauer; DELETE FROM saisonpreise; "
        "DELETE FROM blocks; DELETE FROM bookings; DELETE FROM guests; DELETE FROM houses; "
        "DELETE FROM settings; INSERT INTO settings(key,value) "
        "VALUES('einrichtung_fertig','Testumgebung');");
    kern::einstellungen_vorbelegen(con);
    con.commit();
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

// The guest-mail account, pointed at a loopback SMTP server started once for the run.
void gast_konto() {
    static const testhilfe::SmtpServer smtp(
        testhilfe::gemeinsame_ca(), "starttls",
        {{"user", "gaeste@example.org"}, {"password", "geheim"}});
    for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
             {"gast_absender", "gaeste@example.org"},
             {"gast_benutzer", "gaeste@example.org"},
             {"gast_passwort", geheimnisse::passwort_schuetzen("geheim")},
             {"gast_smtp_server", "127.0.0.1"},
             {"gast_smtp_port", zahl(smtp.port)}})
        kern::einstellung_setzen(k, v);
}

// Each post sends the invoice, so both mails are on record: neither overwrites the other's
// line.
Post rechnung_mailen() {
    gast_konto();
    const auto did = dokumente::dokument_neu(buchung(), "rechnung");
    return {"/dokument/" + zahl(*did) + "/mail", {{"an", "tom@example.nl"}}};
}

// A booking's invoice, asked for as a PDF: the first post issues it, the second shows the
// same one.
Post rechnung_als_pdf() {
    return {"/buchung/" + zahl(buchung()) + "/rechnung.pdf", {}};
}

// The booking page's button issues a new invoice on every post, so a double click gives two:
// they must not share a number.
Post rechnung_ausstellen() {
    return {"/buchung/" + zahl(buchung()) + "/dokument/rechnung", {}};
}

// An invoice whose booking has changed since it was issued.
Post rechnung_aktualisieren() {
    const long long bid = buchung();
    const auto did = dokumente::dokument_neu(bid, "rechnung");
    kern::ex("UPDATE bookings SET erwachsene=3 WHERE id=?", {bid});
    return {"/dokument/" + zahl(*did) + "/aktualisieren", {}};
}

// A flat price set from the invoice's page, which then gets a new snapshot.
Post pauschale_mit_rechnung() {
    const long long bid = buchung();
    const auto did = dokumente::dokument_neu(bid, "rechnung");
    return {"/buchung/" + zahl(bid) + "/pauschale",
            {{"pauschale", "900"}, {"dokument", zahl(*did)}}};
}

// A stay in July whose deposit is below what the house's utility average asks for.
Post kautionen_neu() {
    aufenthalte::anlegen({aufenthalte::haus_mit_schnitt(), "2025-07-01", "2025-07-15", 4, 2});
    return {"/einstellungen/kautionen", {}};
}

Post kasse_aendern() {
    return {"/kasse/" + zahl(kasseneintrag("alt")) + "/speichern",
            {{"typ", "ausgabe"}, {"betrag", "45,00"}, {"datum", "2025-06-10"}, {"text", "neu"}}};
}

// A standing order since March: saving it refills the months from June on, one row each.
Post dauerauftrag_speichern() {
    const long long did = kern::ex(
        "INSERT INTO kasse_dauer(typ,kategorie,betrag,zahlweg,text,tag,ab,bis,aktiv) "
        "VALUES('ausgabe','Strom',30,'','Abschlag',5,'2025-03','',1)");
    for (const char* d : {"2025-03-05", "2025-04-05", "2025-05-05", "2025-06-05"})
        kern::ex(
            "INSERT INTO kasse(datum,typ,kategorie,betrag,text,dauer_id) "
            "VALUES(?,'ausgabe','Strom',30,'Abschlag',?)",
            {d, did});
    return {"/kasse/dauer/" + zahl(did) + "/speichern",
            {{"typ", "ausgabe"},
             {"kategorie", "Strom"},
             {"betrag", "35"},
             {"tag", "5"},
             {"ab", "2025-03"},
             {"text", "Abschlag"}}};
}

// The setup assistant with one house on an empty database.
Post einrichtung_speichern() {
    return {"/einrichtung",
            {{"vermieter_name", "Anna Jansen"}, {"anzahl_haeuser", "1"}, {"neu0_name", "Düne"}}};
}

// The settings page with a season in each month for the house: the rows are written one by
// one, so a second save running alongside would find them half written.
Post saison_speichern() {
    const std::string h = "h" + zahl(aufenthalte::haus()) + "_";
    Post p{"/einstellungen", {{h + "name", "Möwe"}, {h + "saison_feld", "1"}}};
    for (int m = 1; m <= 12; ++m) {
        const std::string monat = (m < 10 ? ".0" : ".") + zahl(m) + ".";
        p.felder.emplace(h + "s_name", "Monat " + zahl(m));
        p.felder.emplace(h + "s_von", "01" + monat);
        p.felder.emplace(h + "s_bis", "28" + monat);
        p.felder.emplace(h + "s_preis", zahl(100 + m));
    }
    return p;
}

// A channel manager's feed with one stay, served on loopback for the whole run.
int feed_port() {
    struct Feed {
        httplib::Server s;
        int port = s.bind_to_any_port("127.0.0.1");
        std::jthread t;
        Feed() {
            s.Get("/feed.ics", [](const httplib::Request&, httplib::Response& res) {
                res.set_content(
                    "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:p1\r\nDTSTART:20250701\r\n"
                    "DTEND:20250705\r\nSUMMARY:Booking: Jan Smit\r\nEND:VEVENT\r\n"
                    "END:VCALENDAR\r\n",
                    "text/calendar");
            });
            // the socket listens from the bind on, so a request waits for the loop
            t = std::jthread([this] { s.listen_after_bind(); });
        }
        ~Feed() { s.stop(); }
    };
    static Feed feed;
    return feed.port;
}

std::string feed_url() {
    return "http://127.0.0.1:" + zahl(feed_port()) + "/feed.ics";
}

Post kalender_abgleich() {
    kern::ex("INSERT INTO houses(name, ical_import_url) VALUES('Möwe', ?)", {feed_url()});
    return {"/sync", {}};
}

Post link_testen() {
    const std::string h = zahl(aufenthalte::haus());
    return {"/kalender_link_testen/" + h + "/import", {{"h" + h + "_ical_import_url", feed_url()}}};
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
    int zuerst = 302;  // the answer of the request that did the work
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
    {"Rechnung als PDF", rechnung_als_pdf, "SELECT COUNT(*) FROM documents", 1, 200, 200},
    {"Rechnung ausstellen", rechnung_ausstellen, "SELECT COUNT(DISTINCT nummer) FROM documents", 2},
    {"Dokument aktualisieren", rechnung_aktualisieren,
     "SELECT COUNT(*) FROM documents WHERE nummer='R-2025-001'", 1},
    {"Rechnung mailen", rechnung_mailen, notizen_mit("per E-Mail an tom@example.nl gesendet."), 2},
    {"Pauschale setzen", pauschale_mit_rechnung,
     "SELECT COUNT(*) FROM documents d JOIN bookings b ON b.id=d.booking_id WHERE b.pauschale=900",
     1},
    {"Kautionen neu berechnen", kautionen_neu, notizen_mit("(Neuberechnung von Hand)"), 1},
    {"Kassenbuch-Eintrag ändern", kasse_aendern,
     "SELECT COUNT(*) FROM kasse WHERE text='neu' AND betrag=45", 1},
    {"Dauerauftrag speichern", dauerauftrag_speichern, "SELECT COUNT(*) FROM kasse", 4},
    {"Einrichtung speichern", einrichtung_speichern, "SELECT COUNT(*) FROM houses", 1},
    {"Saisonpreise speichern", saison_speichern, "SELECT COUNT(*) FROM saisonpreise", 12},
    {"Kalender-Abgleich", kalender_abgleich, "SELECT COUNT(*) FROM bookings WHERE micazu_uid='p1'",
     1},
    {"Kalender-Link testen", link_testen,
     "SELECT COUNT(*) FROM houses WHERE ical_import_url LIKE 'http://127.0.0.1:%'", 1},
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
        EXPECT_EQ(erste, std::min(f.zuerst, f.danach)) << status[0] << " " << status[1];
        EXPECT_EQ(zweite, std::max(f.zuerst, f.danach)) << status[0] << " " << status[1];
        EXPECT_EQ(kern::q1(f.zaehlen)->operator[](0).as_int(), f.erwartet);
        if (::testing::Test::HasFailure()) return;
    }
}
