// After a save the payments page and the reminders show every figure the save moved, though
// they keep what it left alone.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "core/datenbank.hpp"
#include "core/pfade.hpp"
#include "payments/erinnerungen.hpp"
#include "tests/payments/hilfe.hpp"
#include "tests/payments/seiten/server.hpp"

namespace {

using zahlungsseiten::Browser;

// The day the fresh reminders are computed for. It has to equal the server's today, or the two
// JSON texts below could differ for the date alone.
const text::Date HEUTE{2025, 6, 15};

// The row of booking `bid` on the page.
std::string zeile(const std::string& seite, long long bid) {
    // The closing quote belongs to the search text, so that id 1 does not match id 12. The cut
    // runs to the end of the table body and so takes in the booking's forms as well as its
    // figures.
    const size_t a = seite.find("data-buchung=\"" + std::to_string(bid) + "\"");
    if (a == std::string::npos) return "fehlt";
    return seite.substr(a, seite.find("</tbody>", a) - a);
}

// The reminders as the program currently holds them, as one JSON text, so that a comparison covers
// every field in it.
std::string erinnerungen_gemerkt() {
    return zahlungen::to_json(*zahlungen::erinnerungen_aktuell()).dump();
}

// The same reminders computed anew from the database, the yardstick for the held ones.
std::string erinnerungen_frisch() {
    return zahlungen::to_json(zahlungen::erinnerungen(HEUTE)).dump();
}

}  // namespace

// Each case loads the page and the reminders once before it writes, so that a figure kept from
// that first load would show up as stale in the second. A is the booking the write concerns, B the
// one it must leave alone.
TEST(ZahlungenNachSchreiben, ZeigtWasSichAenderteUndBehaeltDenRest) {
    struct Fall {
        const char* was;
        std::function<void(long long a)> vorher;  // before the page is first shown
        std::function<void(Browser&, long long a)> schreiben;
        std::string bei_a;  // what A's row shows afterwards
    };
    const auto nichts = [](long long) {};
    // Both stays start at 4 x 100 + 50 = 450. The expected values follow from that: 450 - 100 =
    // 350 after a payment, 450 + 35 = 485 with the extra item, 4 x 140 + 50 = 610 at the new
    // season price, 400 + 80 = 480 with the dearer cleaning.
    const std::vector<Fall> faelle = {
        {"Teilzahlung für A", nichts,
         [](Browser& b, long long a) {
             b.post("/buchung/" + std::to_string(a) + "/teilzahlung",
                    {{"art", "rest"}, {"betrag", "100"}, {"datum", "2025-06-10"}});
         },
         "value=\"350,00\""},
        {"Teilzahlung von A gelöscht",
         [](long long a) {
             // Stored before the first load, so the page starts at 350 and has to return to 450.
             kern::ex(
                 "INSERT INTO teilzahlungen(booking_id, art, datum, betrag) "
                 "VALUES(?,'rest','2025-06-01',100)",
                 {a});
         },
         [](Browser& b, long long a) {
             const auto t = kern::q1("SELECT id FROM teilzahlungen WHERE booking_id=?", {a});
             b.post("/teilzahlung/" + (*t)[size_t{0}].str() + "/loeschen", {{"geloescht", "1"}});
         },
         "value=\"450,00\""},
        {"Position für A", nichts,
         [](Browser&, long long a) {
             kern::ex(
                 "INSERT INTO positionen(booking_id, typ, text, menge, preis, sort) "
                 "VALUES(?, 'zuschlag', 'Boot', 1, 35, 0)",
                 {a});
         },
         "value=\"485,00\""},
        {"Saisonpreis im Haus von A", nichts,
         [](Browser&, long long) {
             // Only house 1 changes; B stays in house 2 at 100 a night, which is why its row must
             // not move.
             kern::ex("UPDATE saisonpreise SET preis=140 WHERE house_id=1");
         },
         "value=\"610,00\""},
        {"Gast von A", nichts,
         [](Browser&, long long) { kern::ex("UPDATE guests SET name='Jansen-Berg' WHERE id=1"); },
         "Jansen-Berg</a>"},
        {"A von einer fremden Verbindung", nichts,
         [](Browser&, long long a) {
             // A connection of its own, outside the program's helpers. Without the commit no other
             // connection would see the 80.
             auto con = sql::Connection::open(kern::DB);
             con.execute("UPDATE bookings SET endreinigung=80 WHERE id=?", {a});
             con.commit();
         },
         "value=\"480,00\""},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        zahlungsseiten::leeren();
        // Every case starts without extra items and season prices; a leftover 35 or 140 would
        // shift the expected rents.
        kern::ex("DELETE FROM positionen WHERE id>0");
        kern::ex("DELETE FROM saisonpreise WHERE id>0");
        kern::ex("INSERT INTO houses(id, name, preis_nacht, endreinigung) VALUES(2,'Düne',100,50)");
        kern::ex("INSERT INTO guests(id, name) VALUES(2,'Peters')");
        for (const int haus : {1, 2})
            kern::ex(
                "INSERT INTO saisonpreise(house_id,name,von,bis,preis) "
                "VALUES(?,'Sommer','07-01','07-31',100)",
                {haus});
        // Two July stays in two houses, each with its rest due soon and a season price.
        const auto anlegen = [](int haus) {
            // `haus` serves as house id and guest id alike, so A and B share neither, and renaming
            // guest 1 or repricing house 1 reaches A alone.
            return zahlungstest::buchung_anlegen({{"house_id", haus},
                                                  {"guest_id", haus},
                                                  {"anreise", "2025-07-01"},
                                                  {"abreise", "2025-07-05"},
                                                  {"anzahlung", 0.0},
                                                  {"preismodell", 1},
                                                  {"rest_frist", "2025-06-17"}});
        };
        const long long a = anlegen(1), b_id = anlegen(2);
        f.vorher(a);
        Browser b;
        const std::string vorher = b.get("/zahlungen").body;
        // Without this check two missing rows would compare as "fehlt" equal to "fehlt" further
        // down, and the test would pass on an empty page.
        ASSERT_NE(zeile(vorher, b_id), "fehlt");
        EXPECT_EQ(erinnerungen_gemerkt(), erinnerungen_frisch());
        const std::string a_vorher = zeile(vorher, a);

        f.schreiben(b, a);
        const std::string nachher = b.get("/zahlungen").body;
        // The first check catches an unchanged row, the second a row that changed to the wrong
        // figure.
        EXPECT_NE(zeile(nachher, a), a_vorher);
        EXPECT_NE(zeile(nachher, a).find(f.bei_a), std::string::npos) << zeile(nachher, a);
        EXPECT_EQ(zeile(nachher, b_id), zeile(vorher, b_id));
        EXPECT_EQ(erinnerungen_gemerkt(), erinnerungen_frisch());
    }
}
