// The payments page: groups, sums and filters as the landlord sees them.
#include <gtest/gtest.h>

#include "core/datenbank.hpp"
#include "tests/payments/hilfe.hpp"
#include "tests/payments/seiten/server.hpp"

namespace {

using zahlungsseiten::Browser;
using zahlungstest::buchung_anlegen;

// Sums are shown with a no-break space before the euro sign; a plain one would not match.
const std::string NBSP = "\u00a0";

// "key: ids" per group, in page order.
std::string gruppen(const std::string& seite) {
    std::string out;
    // The keys come in this fixed order whatever the page does; only the ids within a group follow
    // the page. A missing section ends the text with "fehlt", which no expected value contains.
    for (const char* key : {"ueberfaellig", "bald", "offen", "bezahlt"}) {
        const size_t a = seite.find(std::string("id=\"gruppe-") + key + "\"");
        if (a == std::string::npos) return out + key + " fehlt";
        // Cut at the end of the section, or the ids of the following groups would be listed here
        // too.
        const std::string teil = seite.substr(a, seite.find("</section>", a) - a);
        out += std::string(key) + ":";
        const std::string marke = "data-buchung=\"";
        for (size_t p = teil.find(marke); p != std::string::npos; p = teil.find(marke, p + 1))
            out += " " + teil.substr(p + marke.size(),
                                     teil.find('"', p + marke.size()) - p - marke.size());
        out += "\n";
    }
    return out;
}

// The sum shown under a label.
std::string summe(const std::string& seite, const std::string& label) {
    // The label is matched together with its surrounding tags, so the sum "Offen" is not confused
    // with the same word elsewhere on the page.
    const std::string a = "<span class=\"leise\">" + label + "</span><strong>";
    const size_t p = seite.find(a);
    if (p == std::string::npos) return "fehlt";
    const size_t k = p + a.size();
    return seite.substr(k, seite.find("</strong>", k) - k);
}

std::string eur(const std::string& x) {
    return x + NBSP + "€";
}

// A July stay (four nights, 450 in all with tourist tax 0).
long long juli(zahlungstest::Spalten mehr) {
    // The dates come first and the caller's columns after them; the price and cleaning fee are
    // left to the defaults unless given, 4 x 100 + 50.
    zahlungstest::Spalten s = {{"anreise", "2025-07-01"}, {"abreise", "2025-07-05"}};
    s.insert(s.end(), mehr.begin(), mehr.end());
    return buchung_anlegen(s);
}

}  // namespace

// A booking appears in one group, by its most urgent item, while the sums add up single items. So
// booking 1 is listed as overdue, yet its rest counts as soon.
TEST(Zahlungsseite, GruppenUndSummen) {
    zahlungsseiten::leeren();
    // Deposit overdue, rest due soon: only under "Überfällig", the rest still counts as soon.
    juli({{"anzahlung", 200.0}, {"anzahlung_frist", "2025-06-10"}, {"rest_frist", "2025-06-17"}});
    // No due date, 100 received of the rest.
    const long long ohne = juli({{"anzahlung", 0.0}, {"quelle", "micazu"}});
    kern::ex(
        "INSERT INTO teilzahlungen(booking_id, art, datum, betrag) "
        "VALUES(?,'rest','2025-06-01',100)",
        {ohne});
    // Everything paid.
    juli({{"anzahlung", 0.0}, {"rest_bezahlt", "2025-06-01"}});
    // Due later than soon, deposit paid.
    juli({{"anzahlung", 150.0}, {"anzahlung_bezahlt", "2025-05-01"}, {"rest_frist", "2025-06-30"}});
    // Nothing owed, nothing marked.
    juli({{"anzahlung", 0.0}, {"preis_nacht", 0.0}, {"endreinigung", 0.0}});
    // Rest due soon alone.
    juli({{"anzahlung", 0.0}, {"rest_frist", "2025-06-15"}});

    Browser b;
    const auto r = b.get("/zahlungen");
    ASSERT_EQ(r.status, 200);
    // Booking 6 is due today and counts as soon, not overdue. Booking 5 owes nothing and lands
    // among the paid ones without any mark.
    EXPECT_EQ(gruppen(r.body), "ueberfaellig: 1\nbald: 6\noffen: 2 4\nbezahlt: 3 5\n");
    // Overdue is the deposit of booking 1. Soon is 450 + 450 from the rests of 1 and 6, open the
    // 450 of booking 4, without a due date 450 - 100 = 350 from booking 2. Received is 100 + 450 +
    // 150 = 700, so a marked item counts in full even without part payments.
    EXPECT_EQ(summe(r.body, "Überfällig"), eur("200,00"));
    EXPECT_EQ(summe(r.body, "Demnächst fällig"), eur("900,00"));
    EXPECT_EQ(summe(r.body, "Offen"), eur("450,00"));
    EXPECT_EQ(summe(r.body, "Ohne Frist"), eur("350,00"));
    EXPECT_EQ(summe(r.body, "Erhalten"), eur("700,00"));
}

TEST(Zahlungsseite, HausUndAlle) {
    zahlungsseiten::leeren();
    kern::ex("INSERT INTO houses(id, name) VALUES(2,'Düne')");
    juli({{"rest_frist", "2025-06-20"}});
    juli({{"rest_frist", "2025-06-20"}, {"house_id", 2}});
    // A stay that ended in January with its rent unpaid. It is overdue, but the page lists it only
    // when past stays are asked for.
    buchung_anlegen(
        {{"anreise", "2025-01-01"}, {"abreise", "2025-01-05"}, {"rest_frist", "2024-12-01"}});
    // Digits are read as a number, so 0002 is house 2; an unknown or far too large number matches
    // no house and empties the groups. Text or an empty value is no filter at all. `alle` takes
    // effect only as 1, not as true. The rests due on 20.06. are five days off, which is too far
    // for "bald".
    const std::vector<std::pair<std::string, std::string>> faelle = {
        {"", "ueberfaellig:\nbald:\noffen: 1 2\nbezahlt:\n"},
        {"?haus=2", "ueberfaellig:\nbald:\noffen: 2\nbezahlt:\n"},
        {"?haus=0002", "ueberfaellig:\nbald:\noffen: 2\nbezahlt:\n"},
        {"?haus=7", "ueberfaellig:\nbald:\noffen:\nbezahlt:\n"},
        {"?haus=99999999999999999999999", "ueberfaellig:\nbald:\noffen:\nbezahlt:\n"},
        {"?haus=zwei", "ueberfaellig:\nbald:\noffen: 1 2\nbezahlt:\n"},
        {"?haus=", "ueberfaellig:\nbald:\noffen: 1 2\nbezahlt:\n"},
        {"?alle=true", "ueberfaellig:\nbald:\noffen: 1 2\nbezahlt:\n"},
        {"?alle=1", "ueberfaellig: 3\nbald:\noffen: 1 2\nbezahlt:\n"},
        {"?alle=1&haus=1", "ueberfaellig: 3\nbald:\noffen: 1\nbezahlt:\n"},
    };
    Browser b;
    for (const auto& [query, erwartet] : faelle) {
        const auto r = b.get("/zahlungen" + query);
        ASSERT_EQ(r.status, 200) << query;
        EXPECT_EQ(gruppen(r.body), erwartet) << query;
    }
    // A filter without matches must still show all five sums, as zero.
    const auto leer = b.get("/zahlungen?haus=7");
    for (const char* label : {"Überfällig", "Demnächst fällig", "Offen", "Ohne Frist", "Erhalten"})
        EXPECT_EQ(summe(leer.body, label), eur("0,00")) << label;
}

// The page's own forms: a part payment that completes an item moves its row to the paid
// group, and deleting it (the form sends `geloescht`) moves it back.
TEST(Zahlungsseite, FormulareDerSeite) {
    zahlungsseiten::leeren();
    juli({{"anzahlung", 0.0}, {"rest_frist", "2025-06-30"}});
    Browser b;
    std::string seite = b.get("/zahlungen").body;
    EXPECT_NE(seite.find("action=\"/buchung/1/teilzahlung\""), std::string::npos);
    // The amount field starts with what is still open, so sending the form unchanged pays the item
    // in full.
    EXPECT_NE(seite.find("name=\"betrag\" inputmode=\"decimal\" placeholder=\"Betrag\" "
                         "aria-label=\"Betrag\" value=\"450,00\""),
              std::string::npos);
    // Sends the amount as the field holds it, with a decimal comma.
    b.senden("/buchung/1/teilzahlung",
             {{"art", "rest"}, {"betrag", "450,00"}, {"datum", "2025-06-15"}});
    seite = b.get("/zahlungen").body;
    EXPECT_EQ(gruppen(seite), "ueberfaellig:\nbald:\noffen:\nbezahlt: 1\n");
    EXPECT_NE(seite.find("action=\"/teilzahlung/1/loeschen\""), std::string::npos);
    // As the only payment it needs `geloescht` to clear the mark. The row then returns to "offen",
    // since its due date of 30.06. is 15 days away.
    b.senden("/teilzahlung/1/loeschen", {{"geloescht", "1"}});
    EXPECT_EQ(gruppen(b.get("/zahlungen").body), "ueberfaellig:\nbald:\noffen: 1\nbezahlt:\n");
}
