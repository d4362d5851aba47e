// The booking page through HTTP: missing bookings, both deposit modes, meter figures and the
// documents of a stay.
#include <gtest/gtest.h>

#include "core/einstellungen.hpp"
#include "language/format.hpp"
#include "pricing/preise.hpp"
#include "tests/bookings/umgebung.hpp"
#include "tests/hilfe/zeilen.hpp"

using namespace buchungstest;

namespace {

// First position of the text, or npos if it does not occur.
size_t stelle(const std::string& s, const std::string& teil) {
    return s.find(teil);
}

// Uses a new browser for each call, so no message or filter carries over.
std::string seite(int64_t bid) {
    Browser b;
    const auto r = b.get("/buchung/" + std::to_string(bid));
    EXPECT_EQ(r.status, 200);
    return r.body;
}

// Returns the text between the marked element's opening tag and the next "<", or nothing if the
// element is missing. 18 is the length of the search text, so it must change along with the id.
std::string gesamt(const std::string& s) {
    const size_t a = s.find("id=\"gesamtbetrag\">");
    return a == std::string::npos ? "" : s.substr(a + 18, s.find('<', a + 18) - a - 18);
}

}  // namespace

TEST(BuchungSeite, FehlendeBuchung) {
    leeren();
    Browser b;
    EXPECT_EQ(b.get("/buchung/4711").status, 404);
}

// The mode is left at its default, and the booking has no readings at all.
TEST(BuchungSeite, VorauszahlungsModusOhneZaehlerstaende) {
    leeren();
    const int64_t h = haus("Seeblick", 100, 50, 2);
    const int64_t bid = buchung(h, gast("Anna Schulz"), "2026-08-01", "2026-08-08");
    // `kinder` is NULL on purpose: the page must count it as 0 and arrive at 2 persons.
    kern::ex(
        "UPDATE bookings SET erwachsene=2, kinder=NULL, preis_nacht=100, endreinigung=50, "
        "anzahlung=400, preismodell=1, status='storniert' WHERE id=?",
        {bid});
    const std::string s = seite(bid);
    for (const char* id : {"verbrauch", "kosten", "positionen", "zahlungen", "dokumente"})
        EXPECT_NE(stelle(s, std::string("id=\"") + id + "\""), std::string::npos) << id;
    EXPECT_NE(stelle(s, "Storniert"), std::string::npos);
    // 7 nights at 100, cleaning 50, 7 % levy on 700: the deposit is not deducted.
    EXPECT_EQ(gesamt(s), "799,00\u00a0€");
    // In this mode the payment is for utilities, so the page shows no line that takes it off the
    // price.
    EXPECT_EQ(stelle(s, "abzüglich Anzahlung"), std::string::npos);
    EXPECT_NE(stelle(s, "Nebenkosten-Vorauszahlung"), std::string::npos);
    EXPECT_NE(stelle(s, "× 2 Personen × 7 Nächte"), std::string::npos) << "deposit for 2 persons";
    EXPECT_NE(stelle(s, "noch nicht abgelesen"), std::string::npos);
    // Without readings there is no utility total to show.
    EXPECT_EQ(stelle(s, "Nebenkosten: <strong>"), std::string::npos);
    EXPECT_NE(stelle(s, "Noch keine Dokumente."), std::string::npos);
}

// The counterpart to the test above: the payment counts towards the price and electricity has been
// read, while water has not.
TEST(BuchungSeite, AnzahlungsModusMitZaehlerstaenden) {
    leeren();
    // Must follow leeren(), which resets the settings, and come before the page is loaded.
    kern::einstellung_setzen("anzahlung_modus", "anzahlung");
    const int64_t h = haus("Seeblick", 100, 50, 0);
    const int64_t bid = buchung(h, gast("Jan de Vries"), "2026-08-01", "2026-08-08");
    // 1000 to 1100 with nothing free gives 100 kWh, which at 0.5 costs 50.
    kern::ex(
        "UPDATE bookings SET erwachsene=2, kinder=0, preis_nacht=100, endreinigung=50, "
        "anzahlung=300, strom_start=1000, strom_ende=1100, strom_preis=0.5, strom_frei=0 "
        "WHERE id=?",
        {bid});
    const std::string s = seite(bid);
    // 700 + 50 + 49 levy + 100 kWh × 0,50: the electricity line is part of the price.
    EXPECT_EQ(gesamt(s), "849,00\u00a0€");
    EXPECT_NE(stelle(s, "abzüglich Anzahlung"), std::string::npos);
    // 849 less the 300 already paid.
    EXPECT_NE(stelle(s, "549,00\u00a0€"), std::string::npos) << "the rest after the deposit";
    EXPECT_EQ(stelle(s, "Kaution aus dem Verbrauch"), std::string::npos);
    EXPECT_EQ(stelle(s, "Nebenkosten-Vorauszahlung"), std::string::npos);
    EXPECT_NE(stelle(s, "Nebenkosten: <strong>50,00\u00a0€</strong>"), std::string::npos);
    // water was not read: only its row says so
    const size_t offen = stelle(s, "noch nicht abgelesen");
    EXPECT_NE(offen, std::string::npos);
    // Searches on from just behind the first hit to prove that there is no second one.
    EXPECT_EQ(s.find("noch nicht abgelesen", offen + 1), std::string::npos);
    EXPECT_NE(stelle(s, "100 kWh"), std::string::npos);
}

// All three documents carry the same date, so the order has to come from the sequence in which
// they were added.
TEST(BuchungSeite, DokumenteNeuesteZuerst) {
    leeren();
    const int64_t bid = buchung(haus("Seeblick"), gast("Eva Ek"), "2026-08-01", "2026-08-08");
    for (const auto& [art, nummer] : std::vector<std::pair<std::string, std::string>>{
             {"angebot", "A-2026-001"}, {"rechnung", "R-2026-007"}, {"angebot", "A-2026-002"}})
        testhilfe::dokument_anlegen(bid, art, nummer, "2026-06-01");
    const std::string s = seite(bid);
    const size_t a2 = stelle(s, "A-2026-002"), r7 = stelle(s, "R-2026-007"),
                 a1 = stelle(s, "A-2026-001");
    // A missing first document would be npos, the largest value, and pass the comparison below.
    // The other two need no such check: as npos they would fail it.
    ASSERT_NE(a1, std::string::npos);
    EXPECT_LT(a2, r7);
    EXPECT_LT(r7, a1);
    EXPECT_NE(stelle(s, "Buchungsbestätigung"), std::string::npos);
}
