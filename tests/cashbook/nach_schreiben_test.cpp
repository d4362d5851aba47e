// After a save the cash book shows every line the save moved, though it keeps the lines it
// left alone.
#include <gtest/gtest.h>

#include <functional>

#include "cashbook/kassenbuch.hpp"
#include "core/datenbank.hpp"
#include "core/pfade.hpp"
#include "tests/cashbook/umgebung.hpp"
#include "tests/hilfe/zeilen.hpp"

namespace {

using kassentest::Browser;

// The month page's line of booking `bid`.
std::string zeile(const std::string& seite, long long bid) {
    // The closing quote after the id keeps booking 1 from matching the link of booking 12.
    const size_t p = seite.find("href=\"/buchung/" + std::to_string(bid) + "\">Zur Buchung");
    // "fehlt" contains none of the fragments searched for below, so a vanished line fails the
    // check and is named in its output.
    if (p == std::string::npos) return "fehlt";
    // Walks back from the link to the start of its table row; the slice ends just before the
    // closing tag.
    const size_t a = seite.rfind("<tr", p);
    return seite.substr(a, seite.find("</tr>", p) - a);
}

// The year's income as kept, and as read afresh past every kept line.
std::pair<double, double> jahreseinnahmen() {
    // Must be read before the binding below, while kept lines may still answer.
    const double gemerkt = kassenbuch::jahr_eintraege(2024, std::nullopt).ganz.summe_ein;
    auto con = kern::db();
    con.script("BEGIN");
    // Routes the kern calls in this scope through the connection with its own open transaction,
    // which is what makes the second read a fresh one. It lives until the return value has been
    // computed.
    const kern::Bindung frisch(con);
    return {gemerkt, kassenbuch::jahr_eintraege(2024, std::nullopt).ganz.summe_ein};
}

}  // namespace

TEST(KasseNachSchreiben, ZeigtWasSichAenderteUndBehaeltDenRest) {
    struct Fall {
        const char* was;
        std::function<void(long long a)> schreiben;
        std::string bei_a;  // what A's line shows afterwards
        // An empty string is found in every page, so cases that leave this blank check only A's
        // line.
        std::string auch;   // and the page
    };
    // A starts at 4 nights x 100 + 50 cleaning = 450. The item adds 35 for 485, the season price
    // gives 4 x 140 + 50 = 610, and the higher cleaning fee gives 4 x 100 + 80 = 480. The own
    // entry leaves A at 450 and adds a line of its own.
    const std::vector<Fall> faelle = {
        {"Teilzahlung für A",
         [](long long a) {
             kern::ex(
                 "INSERT INTO teilzahlungen(booking_id, art, datum, betrag) "
                 "VALUES(?,'rest','2024-05-03',100)",
                 {a});
         },
         "Jansen · Teilzahlung", ""},
        {"Position für A",
         [](long long a) {
             kern::ex(
                 "INSERT INTO positionen(booking_id, typ, text, menge, preis, sort) "
                 "VALUES(?, 'zuschlag', 'Boot', 1, 35, 0)",
                 {a});
         },
         "485,00", ""},
        {"Saisonpreis im Haus von A",
         [](long long) { kern::ex("UPDATE saisonpreise SET preis=140 WHERE house_id=1"); },
         "610,00", ""},
        {"Haus von A",
         [](long long) { kern::ex("UPDATE houses SET name='Möwe am Deich' WHERE id=1"); },
         "Möwe am Deich", ""},
        {"Gast von A",
         [](long long) { kern::ex("UPDATE guests SET name='Jansen-Berg' WHERE id=1"); },
         "Jansen-Berg", ""},
        {"A von einer fremden Verbindung",
         [](long long a) {
             // Writes past kern::ex on a separate connection, so the cash book has to notice the
             // change from the database itself.
             auto con = sql::Connection::open(kern::DB);
             con.execute("UPDATE bookings SET endreinigung=80 WHERE id=?", {a});
             con.commit();
         },
         "480,00", ""},
        {"eigener Eintrag",
         [](long long) { kassentest::eintrag("2024-05-20", "ausgabe", 30, "", 1, "", "Fenster"); },
         "450,00", "<td>Fenster</td>"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        kassentest::leeren();
        // leeren() does not clear the season prices, so the 140 from one case would otherwise
        // carry over into the next.
        kern::ex("DELETE FROM saisonpreise WHERE id>0");
        kern::ex("INSERT INTO guests(id, name) VALUES(2,'Peters')");
        for (const int haus : {1, 2})
            kern::ex(
                "INSERT INTO saisonpreise(house_id,name,von,bis,preis) "
                "VALUES(?,'Mai','05-01','05-31',100)",
                {haus});
        // Two May stays in two houses, each with its rest paid on the 10th at a season price.
        const auto anlegen = [](int haus) {
            return testhilfe::zeile_anlegen("bookings", {{"house_id", haus},
                                                         {"guest_id", haus},
                                                         {"anreise", "2024-05-01"},
                                                         {"abreise", "2024-05-05"},
                                                         {"erwachsene", 2},
                                                         {"status", "bestaetigt"},
                                                         {"preis_nacht", 100.0},
                                                         {"endreinigung", 50.0},
                                                         {"anzahlung", 0.0},
                                                         {"preismodell", 1},
                                                         {"rest_bezahlt", "2024-05-10"}});
        };
        const long long a = anlegen(1), b_id = anlegen(2);
        Browser b;
        // These two requests let the month and the year be kept before the write; without them the
        // later reads would have nothing stale to show.
        const std::string vorher = b.get("/kasse?monat=2024-05").body;
        b.get("/kasse/jahr?jahr=2024");
        // Proves the starting sum, so a changed figure further down can only come from the write.
        ASSERT_NE(zeile(vorher, a).find("450,00"), std::string::npos) << zeile(vorher, a);
        // Without this, a missing line for B would compare "fehlt" with "fehlt" below and pass.
        ASSERT_NE(zeile(vorher, b_id), "fehlt");

        f.schreiben(a);
        const std::string nachher = b.get("/kasse?monat=2024-05").body;
        EXPECT_NE(zeile(nachher, a).find(f.bei_a), std::string::npos) << zeile(nachher, a);
        EXPECT_EQ(zeile(nachher, b_id), zeile(vorher, b_id));
        EXPECT_NE(nachher.find(f.auch), std::string::npos);
        const auto [gemerkt, frisch] = jahreseinnahmen();
        EXPECT_EQ(gemerkt, frisch);
    }
}
