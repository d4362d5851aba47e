// Values the program's own forms never write (an older version, a hand edit, a restored
// backup) on the real composition: no page fails for one odd row.
#include <gtest/gtest.h>

#include <string>

#include "core/datenbank.hpp"
#include "launcher/zusammenbau.hpp"
#include "tests/hilfe/uhr.hpp"
#include "tests/hilfe/webserver.hpp"
#include "tests/hilfe/zeilen.hpp"

namespace {

auto* umgebung = testhilfe::anmelden<testhilfe::WebUmgebungAm>(
    "fremde-werte", starter::registrierungen(), 2025, 6, 15);

bool enthaelt(const std::string& s, const std::string& teil) {
    return s.find(teil) != std::string::npos;
}

void sprache(const char* l) {
    kern::ex("INSERT OR REPLACE INTO settings(key, value) VALUES('ui_sprache', ?)", {l});
}

struct Bestand {
    int64_t haus = 0, gast = 0;
    Bestand() {
        for (const char* t : {"documents", "teilzahlungen", "bookings", "guests", "houses"})
            kern::ex(std::string("DELETE FROM ") + t);
        sprache("de");
        haus =
            kern::ex("INSERT INTO houses(name, preis_nacht, endreinigung) VALUES('Möwe',100,50)");
        gast = kern::ex("INSERT INTO guests(name, email) VALUES('Jansen', 'jansen@example.org')");
    }
    int64_t buchung(const std::string& an, const std::string& ab) const {
        const int64_t b = testhilfe::buchung_anlegen(haus, gast, an, ab);
        kern::ex("UPDATE bookings SET preis_nacht=100, endreinigung=50, erwachsene=2 WHERE id=?",
                 {b});
        return b;
    }
};

}  // namespace

// An unreadable due date counts as none: the pages answer, the payment keeps its computed
// target, and the count of due reminders still counts the other bookings.
TEST(FremdeWerte, UnlesbaresFaelligkeitsdatum) {
    const Bestand s;
    // rest overdue since 01.06.: one reminder
    const int64_t faellig = s.buchung("2025-07-01", "2025-07-05");
    kern::ex("UPDATE bookings SET rest_frist='2025-06-01' WHERE id=?", {faellig});
    const int64_t odd = s.buchung("2025-08-01", "2025-08-05");
    kern::ex("UPDATE bookings SET anzahlung=100 WHERE id=?", {odd});
    testhilfe::Browser b(umgebung->port());
    const std::string r = b.post("/buchung/" + std::to_string(odd) + "/dokument/rechnung")
                              .get_header_value("Location");
    const std::string dok = r.substr(r.find("/dokument/"));
    ASSERT_EQ(b.get(dok).status, 200);

    for (const char* spalte : {"anzahlung_frist", "rest_frist"}) {
        for (const char* wert : {"04.03.2025", "morgen", "2025-02-30", " 2025-07-01"}) {
            SCOPED_TRACE(std::string(spalte) + " = " + wert);
            kern::ex("UPDATE bookings SET anzahlung_frist='', rest_frist='' WHERE id=?", {odd});
            kern::ex("UPDATE bookings SET " + std::string(spalte) + "=? WHERE id=?", {wert, odd});
            for (const std::string& pfad :
                 {std::string("/"), std::string("/zahlungen"), "/buchung/" + std::to_string(odd),
                  dok, dok + ".pdf", std::string("/gaeste")}) {
                const auto a = b.get(pfad);
                EXPECT_EQ(a.status, 200) << pfad;
                if (a.get_header_value("Content-Type").rfind("text/html", 0) == 0) {
                    EXPECT_TRUE(enthaelt(a.body, "title=\"fällige Erinnerungen\">1</span>"))
                        << pfad;
                }
            }
            // the odd booking still stands in the payments list, with its computed target
            const std::string z = b.get("/zahlungen").body;
            EXPECT_TRUE(enthaelt(z, "data-buchung=\"" + std::to_string(odd) + "\""));
        }
    }
}

// A document whose stored snapshot is no snapshot asks on its page to be refreshed; its PDF
// and mail lead there, and the refresh mends it.
TEST(FremdeWerte, UnlesbarerSchnappschuss) {
    const Bestand s;
    const int64_t bid = s.buchung("2025-08-01", "2025-08-05");
    testhilfe::Browser b(umgebung->port());
    const std::string ort = b.post("/buchung/" + std::to_string(bid) + "/dokument/rechnung")
                                .get_header_value("Location");
    const std::string dok = ort.substr(ort.find("/dokument/"));
    const int64_t did = std::stoll(dok.substr(10));
    const std::string hinweis =
        "Die gespeicherten Daten dieses Dokuments sind nicht lesbar. Bitte das Dokument mit "
        "„Mit aktuellen Preisen neu berechnen“ aktualisieren; Nummer und Datum bleiben.";
    for (const char* daten :
         {"", "{}", "[]", "null", "\"x\"", "{\"sprache\": \"nl\"}", "{kaputt"}) {
        SCOPED_TRACE(daten);
        kern::ex("UPDATE documents SET daten=? WHERE id=?", {daten, did});
        const auto seite = b.get(dok);
        EXPECT_EQ(seite.status, 200);
        EXPECT_TRUE(enthaelt(seite.body, hinweis)) << seite.body.substr(0, 300);
        EXPECT_FALSE(enthaelt(seite.body, dok + ".pdf")) << "no link into the failure";
        for (const std::string& weg : {dok + ".pdf", dok + ".pdf?download=1", dok + "/mail"}) {
            const auto a = b.get(weg);
            EXPECT_EQ(a.status, 302) << weg;
            EXPECT_EQ(testhilfe::Browser::ort(a), dok) << weg;
        }
    }
    const std::pair<const char*, const char*> sprachen[] = {
        {"en",
         "The stored data of this document cannot be read. Please refresh the document with "
         "“Recalculate with current prices”; its number and date stay."},
        {"nl",
         "De opgeslagen gegevens van dit document zijn niet leesbaar. Werk het document bij met "
         "„Opnieuw berekenen met actuele prijzen”; nummer en datum blijven."},
    };
    for (const auto& [l, text] : sprachen) {
        sprache(l);
        const auto seite = b.get(dok);
        EXPECT_EQ(seite.status, 200) << l;
        EXPECT_TRUE(enthaelt(seite.body, text)) << l;
    }
    sprache("de");
    // the refresh builds it anew: page and PDF as usual
    EXPECT_EQ(b.post(dok + "/aktualisieren").status, 302);
    const auto seite = b.get(dok);
    EXPECT_FALSE(enthaelt(seite.body, hinweis));
    const auto pdf = b.get(dok + ".pdf");
    EXPECT_EQ(pdf.status, 200);
    EXPECT_EQ(pdf.body.rfind("%PDF", 0), 0u);
}
