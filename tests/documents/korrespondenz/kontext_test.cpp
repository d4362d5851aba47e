// The values a booking fills into its messages, and the WhatsApp form of phone numbers.
#include <gtest/gtest.h>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "documents/nachricht.hpp"
#include "language/format.hpp"
#include "lib/text/date.hpp"
#include "tests/documents/korrespondenz/umgebung.hpp"

namespace {

using dokumente::nachricht_kontext;
using dokumente::whatsapp_nummer;
using korrespondenztest::Daten;
using nlohmann::ordered_json;

TEST(WhatsappNummer, Formen) {
    struct Fall {
        const char* telefon;
        const char* ziffern;
        bool international;
    };
    // A leading + or 00 makes a number international and is dropped, so "0031-6" and "+31 6" give
    // the same digits. A single leading 0 stays and the number is reported as not international.
    // Text before the number is skipped before the prefix is tested, as in "Tel.: 0049".
    const Fall faelle[] = {
        {"+31 6 1234 5678", "31612345678", true},
        {"0031-6-1234-5678", "31612345678", true},
        {"  +49 (171) 555 12 ", "4917155512", true},
        {"0171 5551234", "01715551234", false},
        {"", "", false},
        {"   ", "", false},
        {"Tel.: 0049 40 123", "4940123", true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.telefon);
        const auto [z, i] = whatsapp_nummer(f.telefon);
        EXPECT_EQ(z, f.ziffern);
        EXPECT_EQ(i, f.international);
    }
}

// Reads booking, guest and house afresh on each call, so a test sees its latest UPDATE only by
// calling again. The three rows must exist. nachricht_kontext() returns a callable that takes the
// language; it is called at once, while the rows are still alive.
ordered_json kontext(const Daten& d, const std::string& art, const std::string& lang = "de") {
    const auto b = kern::q1("SELECT * FROM bookings WHERE id=?", {d.bid});
    const auto g = kern::q1("SELECT * FROM guests WHERE id=?", {d.gid});
    const auto h = kern::q1("SELECT * FROM houses WHERE id=?", {d.hid});
    return nachricht_kontext(*b, *g, *h, kern::get_settings(), art)(lang);
}

void teilzahlung(const Daten& d, const char* art, double betrag) {
    kern::ex("INSERT INTO teilzahlungen(booking_id, art, datum, betrag) VALUES(?,?,?,?)",
             {d.bid, art, "2025-06-01", betrag});
}

// Each test starts from the data of neu(): 7 nights at 100, cleaning 50 and a deposit of 200.
// rest() computes the total anew, so it follows changes a test makes to the booking.
struct Kontext : ::testing::Test {
    Daten d;
    // The booking's gross total less the deposit of 200.
    double rest() const { return kontext(d, "rest")["gesamt_wert"].get<double>() - 200; }
    void SetUp() override {
        d = korrespondenztest::neu();
        // Has to come after neu(), which empties the settings and fills in the defaults.
        kern::einstellung_setzen("anzahlung_modus", "anzahlung");
    }
};

TEST_F(Kontext, AlleSchluesselUndWerte) {
    kern::einstellung_setzen("vermieter_kontakt", "Tel. 0171\nanna@example.org");
    kern::einstellung_setzen("anreise_info_nl", "Sleutel in de kast");
    const ordered_json c = kontext(d, "", "nl");
    // A key added to or dropped from the context changes this number.
    EXPECT_EQ(c.size(), 26u);
    EXPECT_EQ(c["name"], "Tom Jansen");
    EXPECT_EQ(c["haus"], "Haus Düne");
    EXPECT_EQ(c["buchungsnr"], d.bid);
    EXPECT_EQ(c["anreise_iso"], "2025-07-01");
    EXPECT_EQ(c["naechte"], 7);
    EXPECT_EQ(c["erwachsene"], 2);
    // the stay and cleaning, plus what the shipped settings add
    EXPECT_GE(c["gesamt_wert"].get<double>(), 750.0);
    EXPECT_EQ(c["gesamt"], i18n::fmt_eur(c["gesamt_wert"].get<double>(), "nl"));
    EXPECT_EQ(c["anzahlung_wert"], 200.0);
    EXPECT_EQ(c["nk_modus"], false);
    // The line break of the setting becomes " · ", so the contact fits on one line.
    EXPECT_EQ(c["kontakt"], "Tel. 0171 · anna@example.org");
    EXPECT_EQ(c["anreise_info"], "Sleutel in de kast");
    // Only the Dutch text was entered; another language gets an empty value, not the Dutch one.
    EXPECT_EQ(kontext(d, "", "de")["anreise_info"], "");
    // only the formatting follows the language
    EXPECT_NE(c["gesamt"], kontext(d, "", "de")["gesamt"]);
}

std::string eur(double x) {
    return i18n::fmt_eur(x, "de");
}
std::string datum(const char* iso) {
    return i18n::fmt_date(*text::Date::parse_iso(iso), "de");
}

TEST_F(Kontext, OffeneAnzahlungMinusTeilzahlungen) {
    teilzahlung(d, "anzahlung", 50);
    teilzahlung(d, "rest", 30);  // another item: no part of the deposit
    const ordered_json c = kontext(d, "");
    // 200 − 50 = 150; the 30 belongs to the rest. While the deposit is open, the general amount
    // and due date are the deposit's, and the rest is shown without its part payment taken off.
    EXPECT_EQ(c["offen"], eur(150));
    EXPECT_EQ(c["frist"], datum("2025-06-20"));
    EXPECT_EQ(c["frist_anzahlung"], datum("2025-06-20"));
    EXPECT_EQ(c["frist_rest"], datum("2025-06-17"));
    EXPECT_EQ(c["rest"], eur(rest()));
}

TEST_F(Kontext, NachBezahlterAnzahlungDerRest) {
    // With the deposit marked as paid, a message without a kind turns to the rest: its amount less
    // 100, and its due date.
    kern::ex("UPDATE bookings SET anzahlung_bezahlt='2025-06-01' WHERE id=?", {d.bid});
    teilzahlung(d, "rest", 100);
    ordered_json c = kontext(d, "");
    EXPECT_EQ(c["offen"], eur(rest() - 100));
    EXPECT_EQ(c["frist"], datum("2025-06-17"));
    // after the final meter reading the statement's open amount counts: 50 kWh × 0.40 more
    kern::ex("UPDATE bookings SET strom_start=10, strom_ende=60, strom_preis=0.4 WHERE id=?",
             {d.bid});
    c = kontext(d, "");
    // (60 − 10) · 0.40 adds 20 to the total. rest() reads the new total as well, so both sides
    // rise by 20.
    EXPECT_EQ(c["offen"], eur(rest() - 100));
    // a paid rest is not reduced by its part payments
    kern::ex("UPDATE bookings SET rest_bezahlt='2025-06-10' WHERE id=?", {d.bid});
    EXPECT_EQ(kontext(d, "rest")["offen"], eur(rest()));
}

TEST_F(Kontext, TeilzahlungenUeberDemBetragGebenNull) {
    teilzahlung(d, "rest", 600);
    teilzahlung(d, "rest", 0.5);
    // The part payments are added up to 600.5 and cover the rest; the open amount is then 0 and
    // not negative.
    EXPECT_EQ(kontext(d, "rest")["offen"], eur(0));
    // an unknown kind counts as none: the open deposit
    EXPECT_EQ(kontext(d, "storno")["offen"], eur(200));
}

// Today is fixed at 15 June 2025 by the test environment. With no due dates in the booking all
// three fall back to today plus the payment period: 10 days give 25 June, the default of 14 gives
// 29 June.
TEST_F(Kontext, OhneFristenHeutePlusZahlungsziel) {
    kern::ex(
        "UPDATE bookings SET quelle='micazu', anzahlung_frist=NULL, rest_frist=NULL "
        "WHERE id=?",
        {d.bid});
    kern::einstellung_setzen("zahlungsziel_tage", "10");
    ordered_json c = kontext(d, "");
    for (const char* k : {"frist", "frist_anzahlung", "frist_rest"})
        EXPECT_EQ(c[k], datum("2025-06-25")) << k;
    // no whole number: 14 days
    kern::einstellung_setzen("zahlungsziel_tage", "zwei Wochen");
    c = kontext(d, "");
    EXPECT_EQ(c["frist"], datum("2025-06-29"));
}

}  // namespace
