// The overall invoice counts the utilities once, in both deposit modes and whatever was paid,
// checked in the snapshot, in its letter and beside the utility statement's letter.
#include <gtest/gtest.h>

#include "lib/text/regex.hpp"
#include "tests/documents/web/umgebung.hpp"
#include "tests/lib/pdf/pdf_probe.hpp"

using namespace dokumenttest;

namespace {

// 7 nights at 100 and 49 cleaning = 749; 100 kWh at 0.50 = 50 settled on 10.08.; no water.
int64_t aufenthalt() {
    const int64_t bid =
        buchung(haus("Düne", 100, 49), gast("Anna Schulz"), "2025-08-01", "2025-08-08");
    kern::ex(
        "UPDATE bookings SET strom_start=1000, strom_ende=1100, strom_preis=0.5, strom_frei=0, "
        "nk_erledigt='2025-08-10' WHERE id=?",
        {bid});
    return bid;
}

std::string brief(Browser& b, int64_t bid, const char* art) {
    const int64_t did = dokument_id(b.post("/buchung/" + std::to_string(bid) + "/dokument/" + art));
    EXPECT_NE(did, 0) << art;
    const auto r = b.get("/dokument/" + std::to_string(did) + ".pdf");
    EXPECT_EQ(r.status, 200) << art;
    return probe::text(r.body, 0, true);
}

// "label … amount" on one line of the letter
bool zeile(const std::string& text, const std::string& label, const std::string& betrag) {
    return text::Regex(text::regex_escape(label) + " +" + text::regex_escape(betrag))
        .search(text)
        .has_value();
}

std::string zahlungen(const json& tot) {
    std::string s;
    for (const json& z : tot["zahlungen"])
        s += z["label"].get<std::string>() + " " + z["betrag"].dump() + "; ";
    return s;
}

}  // namespace

TEST(Gesamtrechnung, NebenkostenEinmalGezaehlt) {
    struct Fall {
        const char* modus;
        const char* zahlung;  // columns set on the booking
        bool teilzahlung;     // 200 of the rest on 20.07.
        const char* zahlungen;
        double gezahlt;
        double offen;
        const char* saldo;  // last line of the letter
        const char* saldo_betrag;
        const char* nk_saldo;  // the utility statement's balance line
        const char* nk_betrag;
    };
    const Fall faelle[] = {
        // deposit mode: the rest amount already holds the utilities
        {"anzahlung", "anzahlung=300, anzahlung_bezahlt='2025-05-01', rest_bezahlt='2025-07-20'",
         false, "zg_anz 300.0; zg_miete 499.0; ", 799, 0, "Vollständig bezahlt – vielen Dank!", "",
         "Nachzahlung", "50,00 €"},
        {"anzahlung", "anzahlung=300, anzahlung_bezahlt='2025-05-01'", true,
         "zg_anz 300.0; zg_teil 200.0; g_nk_nach 50.0; ", 500, 299, "Noch zu zahlen", "249,00 €",
         "Nachzahlung", "50,00 €"},
        {"anzahlung", "anzahlung=300", false, "g_nk_nach 50.0; ", 0, 799, "Noch zu zahlen",
         "749,00 €", "Nachzahlung", "50,00 €"},
        // utility-advance mode, as before: the settlement is the utilities less the advance
        {"nebenkosten", "anzahlung=30, anzahlung_bezahlt='2025-05-01', rest_bezahlt='2025-07-20'",
         false, "zg_voraus 30.0; zg_miete 749.0; g_nk_nach 20.0; ", 779, 20,
         "Vollständig bezahlt – vielen Dank!", "", "Nachzahlung", "20,00 €"},
        {"nebenkosten", "anzahlung=30, anzahlung_bezahlt='2025-05-01'", true,
         "zg_voraus 30.0; zg_teil 200.0; g_nk_nach 20.0; ", 230, 569, "Noch zu zahlen", "549,00 €",
         "Nachzahlung", "20,00 €"},
        {"nebenkosten", "anzahlung=30", false, "g_nk_nach 20.0; ", 0, 799, "Noch zu zahlen",
         "779,00 €", "Nachzahlung", "20,00 €"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.modus) + ": " + f.zahlung);
        leeren();
        kern::einstellung_setzen("anzahlung_modus", f.modus);
        const int64_t bid = aufenthalt();
        kern::ex(std::string("UPDATE bookings SET ") + f.zahlung + " WHERE id=?", {bid});
        if (f.teilzahlung)
            kern::ex(
                "INSERT INTO teilzahlungen(booking_id, art, datum, betrag) "
                "VALUES(?, 'rest', '2025-07-20', 200)",
                {bid});
        Browser b;
        const std::string text = brief(b, bid, "gesamt");
        const json tot = daten_von((*kern::q1("SELECT id FROM documents"))["id"].as_int())["tot"];
        EXPECT_EQ(tot["brutto"].get<double>(), 799.0);
        EXPECT_EQ(zahlungen(tot), f.zahlungen);
        EXPECT_EQ(tot["gezahlt"].get<double>(), f.gezahlt);
        EXPECT_EQ(tot["offen"].get<double>(), f.offen);

        EXPECT_TRUE(zeile(text, "Gesamtpreis", "799,00 €")) << text;
        EXPECT_FALSE(enthaelt(text, "Guthaben")) << text;
        if (*f.saldo_betrag)
            EXPECT_TRUE(zeile(text, f.saldo, f.saldo_betrag)) << text;
        else
            EXPECT_TRUE(enthaelt(text, f.saldo)) << text;

        const std::string nk = brief(b, bid, "nebenkosten");
        EXPECT_TRUE(zeile(nk, "Nebenkosten gesamt", "50,00 €")) << nk;
        EXPECT_TRUE(zeile(nk, f.nk_saldo, f.nk_betrag)) << nk;
    }
}
