// The frozen content of a document: one overall invoice compared as stored text, and the
// rules per kind as a table.
#include <gtest/gtest.h>

#include "documents/schnappschuss.hpp"
#include "tests/documents/web/umgebung.hpp"

using namespace dokumenttest;

namespace {

// Utility-advance mode: advance 200 paid, rent paid, utilities of 150 settled with a refund
// of 50. VAT 7 % of 850 = 55.61, 19 % of 50 = 7.98; paid 950 against 900; \u escapes.
const char* const FIXTURE =
    R"js({"lines":[{"text":"Verblijf D\u00fcne, 01-08-2025 \u2013 08-08-2025","menge":7,"einheit":"dagen","preis":100.0,"mwst":7.0,"kat":"uebernachtung","summe":700.0},)js"
    R"js({"text":"Eindschoonmaak","menge":1,"einheit":"vast bedrag","preis":50.0,"mwst":7.0,"kat":"reinigung","summe":50.0},)js"
    R"js({"text":"Stroomverbruik: meterstand 1.000,0 \u2192 1.100,0 = 100,00 kWh","menge":100.0,"einheit":"kWh","preis":0.5,"mwst":19.0,"kat":"nebenkosten","summe":50.0},)js"
    R"js({"text":"Waterverbruik: meterstand 10,0 \u2192 30,0 = 20,00 m\u00b3","menge":20.0,"einheit":"m\u00b3","preis":5.0,"mwst":7.0,"kat":"nebenkosten","summe":100.0}],)js"
    R"js("tot":{"brutto":900.0,"vat":[{"rate":7.0,"brutto":850.0,"steuer":55.61,"netto":794.39},{"rate":19.0,"brutto":50.0,"steuer":7.98,"netto":42.02}],)js"
    R"js("reise":750.0,"nk":150.0,"nk_fehlt":false,)js"
    R"js("zahlungen":[{"label":"zg_voraus","datum":"2025-05-01","betrag":200.0},{"label":"zg_miete","datum":"2025-07-20","betrag":750.0},{"label":"g_nk_erst","datum":"2025-08-20","betrag":-50.0}],)js"
    R"js("zahlungen_summe":900.0,"voraus":200.0,)js"
    R"js("abzuege":[{"label":"abz_voraus","betrag":200.0,"datum":"2025-05-01"},{"label":"abz_miete","betrag":750.0,"datum":"2025-07-20"}],)js"
    R"js("gezahlt":950.0,"anzahlung":0,"offen":-50.0},)js"
    R"js("gast":{"id":1,"name":"Jan de Vri\u00ebs","email":null,"telefon":null,"strasse":null,"plz":null,"ort":"Zandvoort","land":"Niederlande","notizen":null,"sprache":"nl","geburtstag":"","gruss_jahr":0,"anrede":"herr","briefanrede":""},)js"
    R"js("haus":"D\u00fcne","anreise":"2025-08-01","abreise":"2025-08-08","erwachsene":2,"kinder":0,"naechte":7,"sprache":"nl",)js"
    R"js("vorauszahlung":0,"voraus_bezahlt":null,"anrede":"Beste heer de Vri\u00ebs,","anzahlung":200.0,"anzahlung_bezahlt":"2025-05-01","verbrauch":null})js";

// The row is read anew on each call, so a build after an UPDATE works with the changed columns.
// The booking has to exist, since the result of the query is dereferenced without a check.
sql::Row zeile(int64_t bid) {
    return *kern::q1("SELECT * FROM bookings WHERE id=?", {bid});
}

// An empty result is recorded as a failure with the kind of document, and a null json takes its
// place so that the caller still gets a value. Cases that expect no snapshot therefore call
// dokument_daten directly.
json bauen(int64_t bid, const char* art, const char* lang = "de") {
    const auto x = dokumente::dokument_daten(zeile(bid), art, lang);
    EXPECT_TRUE(x) << art;
    return x ? *x : json();
}

// Stay of 7 nights at 100 plus 50 cleaning; electricity 100 kWh at 0.50, water 20 m³ at 5.
int64_t aufenthalt(const std::string& gastname = "Jan de Vries") {
    const int64_t gid = gast(gastname, "nl");
    // Form of address, town and country reach the guest block of the expected text and the
    // greeting line, so a change here changes FIXTURE as well.
    kern::ex("UPDATE guests SET anrede='herr', ort='Zandvoort', land='Niederlande' WHERE id=?",
             {gid});
    // 7 nights × 100 + 50 cleaning = 750 for the stay.
    const int64_t bid = buchung(haus("Düne", 100, 50), gid, "2025-08-01", "2025-08-08");
    // Electricity gives (1100 − 1000) × 0.5 = 50 and water (30 − 10) × 5 = 100, so the utilities
    // come to 150 and the overall invoice to 900.
    kern::ex(
        "UPDATE bookings SET strom_start=1000, strom_ende=1100, strom_preis=0.5, "
        "wasser_start=10, wasser_ende=30, wasser_preis=5 WHERE id=?",
        {bid});
    return bid;
}

}  // namespace

TEST(Schnappschuss, GesamtrechnungAlsGespeicherterText) {
    // The expected text contains guest id 1, which holds only because the id counters start again
    // here. The deposit mode is left as the restored settings give it.
    leeren();
    const int64_t bid = aufenthalt("Jan de Vriës");
    // With these three dates the advance of 200 and the rent of 750 count as paid, 950 in all. The
    // utilities of 150 use up only part of the advance, so the settlement entry is 150 − 200 =
    // -50, and the payments add up to 900.
    kern::ex(
        "UPDATE bookings SET anzahlung=200, anzahlung_bezahlt='2025-05-01', "
        "rest_bezahlt='2025-07-20', nk_erledigt='2025-08-20' WHERE id=?",
        {bid});
    const std::string text = dokumente::als_text(bauen(bid, "gesamt", "nl"));
    // Comparing text instead of json also fixes the order of the keys and the spelling of numbers:
    // 0 and 0.0 would be equal as json values but differ here.
    EXPECT_EQ(text, FIXTURE) << text;
}

TEST(Schnappschuss, RegelnJeArt) {
    leeren();
    // Set explicitly, because the same amount in the booking is labelled and deducted differently
    // in the two modes.
    kern::einstellung_setzen("anzahlung_modus", "anzahlung");
    const int64_t bid = aufenthalt();
    const std::string b_ = std::to_string(bid);
    // The column list is pasted into the statement as SQL, so one call can change several columns.
    // Changes add up through the test: each block starts from what the blocks before it left in
    // the booking, and moving a block changes its result.
    auto set = [&](const std::string& spalten) {
        kern::ex("UPDATE bookings SET " + spalten + " WHERE id=?", {bid});
    };
    // The mode stays in force for all following builds until the next call.
    auto modus = [](const char* m) { kern::einstellung_setzen("anzahlung_modus", m); };

    // utility statement in deposit mode: nothing deducted
    json x = bauen(bid, "nebenkosten");
    EXPECT_EQ(x["tot"]["anzahlung"], 0);
    EXPECT_EQ(x["tot"]["offen"], x["tot"]["brutto"]);
    EXPECT_EQ(x["tot"]["brutto"].get<double>(), 150.0);
    EXPECT_EQ(x["verbrauch"]["tage"], 7);
    EXPECT_EQ(x["vorauszahlung"], 0);
    EXPECT_TRUE(x["voraus_bezahlt"].is_null());

    // only the electricity pair complete: at most its line, still a consumption record
    set("wasser_ende=NULL");
    // The water pair now lacks its end reading and drops out, which leaves electricity with 100
    // kWh × 0.5 = 50.
    x = bauen(bid, "nebenkosten");
    ASSERT_EQ(x["lines"].size(), 1u);
    EXPECT_EQ(x["tot"]["brutto"].get<double>(), 50.0);
    EXPECT_TRUE(x["verbrauch"].is_object());
    set("strom_ende=NULL");
    // Without a complete pair there is nothing to bill, and the result is an empty optional, not
    // an error.
    EXPECT_FALSE(dokumente::dokument_daten(zeile(bid), "nebenkosten", "de"));

    // overall invoice without readings: stay lines only, no settlement
    set("nk_erledigt='2025-08-20'");
    // The settlement date alone must not produce a payment entry: without readings there is no
    // amount to settle.
    x = bauen(bid, "gesamt");
    // The dump tells the integer 0 from 0.0, which a comparison of json values would treat as
    // equal; the stored text depends on the difference.
    EXPECT_EQ(x["tot"]["nk"].dump(), "0");
    EXPECT_EQ(x["tot"]["nk_fehlt"], true);
    EXPECT_EQ(x["tot"]["zahlungen"], json::array());
    // The offer for the same booking serves as the measure for the stay lines, so the number need
    // not be written down here.
    EXPECT_EQ(x["lines"].size(), bauen(bid, "angebot")["lines"].size());
    EXPECT_TRUE(x["verbrauch"].is_null());
    // readings within the free allowances
    set("strom_ende=1100, wasser_ende=30, strom_frei=500, wasser_frei=50");
    // Both pairs are complete again, but 100 kWh lie below the 500 free and 20 m³ below the 50
    // free. Nothing is left to charge, and the utilities still count as missing.
    EXPECT_EQ(bauen(bid, "gesamt")["tot"]["nk_fehlt"], true);
    set("strom_frei=0, wasser_frei=0");

    // deposit 0 marked paid: no entry; two part payments of the unpaid deposit
    set("anzahlung=0, anzahlung_bezahlt='2025-05-01'");
    EXPECT_EQ(bauen(bid, "gesamt")["tot"]["abzuege"], json::array());
    set("anzahlung=300, anzahlung_bezahlt=''");
    // The later date is inserted first, so the expected order by date cannot come from the order
    // of insertion.
    for (const char* d : {"2025-05-03", "2025-05-02"})
        kern::ex(
            "INSERT INTO teilzahlungen(booking_id, art, datum, betrag) VALUES(?, 'anzahlung', ?, "
            "150)",
            {bid, d});
    x = bauen(bid, "gesamt");
    EXPECT_EQ(x["tot"]["abzuege"].dump(),
              R"([{"label":"abz_teil","betrag":150.0,"datum":"2025-05-02"},)"
              R"({"label":"abz_teil","betrag":150.0,"datum":"2025-05-03"}])");
    EXPECT_EQ(x["tot"]["gezahlt"].get<double>(), 300.0);
    set("anzahlung_bezahlt='2025-05-03'");
    // Both part payments are still in the table. Once the deposit has its own paid date, one entry
    // of 300 stands for it, and the parts are not counted on top, which would give 600.
    EXPECT_EQ(bauen(bid, "gesamt")["tot"]["abzuege"].dump(),
              R"([{"label":"abz_anzahlung","betrag":300.0,"datum":"2025-05-03"}])");
    modus("nebenkosten");
    EXPECT_EQ(bauen(bid, "gesamt")["tot"]["abzuege"][0]["label"], "abz_voraus");

    // utilities equal to the advance: no settlement entry; an undated part payment first
    set("anzahlung=150, anzahlung_bezahlt='', rest_bezahlt=''");
    // Consumption is 50 + 100 = 150 again and the advance is 150, so the difference is 0 and no
    // settlement entry appears, although the settlement date is still set. The empty date sorts
    // before the dated ones.
    kern::ex("INSERT INTO teilzahlungen(booking_id, art, datum, betrag) VALUES(?, 'rest', '', 10)",
             {bid});
    x = bauen(bid, "gesamt");
    // Joining label and date of each entry checks number, order and content in one comparison; the
    // undated entry shows nothing after its @ sign.
    std::string labels;
    for (const json& z : x["tot"]["zahlungen"])
        labels += z["label"].get<std::string>() + "@" + z["datum"].get<std::string>() + " ";
    EXPECT_EQ(labels, "zg_teil@ zg_teil@2025-05-02 zg_teil@2025-05-03 ");
    EXPECT_EQ(x["tot"]["voraus"].get<double>(), 150.0);
    // In this mode the amount is carried in voraus, and the deposit field stays an integer 0, so
    // it is not deducted twice.
    EXPECT_EQ(x["tot"]["anzahlung"].dump(), "0");

    // advance announced in offers and confirmations only; paid date in confirmations only
    set("anzahlung_bezahlt='2025-05-03'");
    EXPECT_EQ(bauen(bid, "angebot")["vorauszahlung"].get<double>(), 150.0);
    EXPECT_TRUE(bauen(bid, "angebot")["voraus_bezahlt"].is_null());
    EXPECT_EQ(bauen(bid, "rechnung")["voraus_bezahlt"], "2025-05-03");
    EXPECT_EQ(bauen(bid, "gesamt")["vorauszahlung"].dump(), "0");
    EXPECT_EQ(bauen(bid, "nebenkosten")["vorauszahlung"].dump(), "0");
    modus("anzahlung");
    // The booking still holds 150 and a paid date; the mode alone makes both disappear from the
    // offer and the confirmation.
    EXPECT_EQ(bauen(bid, "angebot")["vorauszahlung"].dump(), "0");
    EXPECT_TRUE(bauen(bid, "rechnung")["voraus_bezahlt"].is_null());

    // same data, same snapshot
    EXPECT_EQ(dokumente::als_text(bauen(bid, "gesamt", "en")),
              dokumente::als_text(bauen(bid, "gesamt", "en")));
}

TEST(Schnappschuss, Anrede) {
    leeren();
    const int64_t bid = aufenthalt("Jan de Vries");
    struct Fall {
        const char* anrede;
        // Stored as the guest's own greeting; when filled it takes precedence over the one derived
        // from the form of address.
        const char* eigene;
        const char* lang;
        const char* zeile;
    };
    // Without a form of address the full name is used, with herr only the surname including its
    // prefix. An own greeting is trimmed and gets a comma, as "  Hallo Jan " becomes "Hallo Jan,",
    // while "Moin!" already ends in punctuation and stays as it is.
    const Fall faelle[] = {
        {"", "", "de", "Guten Tag Jan de Vries,"},
        {"", "", "en", "Dear Jan de Vries,"},
        {"herr", "", "nl", "Beste heer de Vries,"},
        {"herr", "  Hallo Jan ", "de", "Hallo Jan,"},
        {"", "Moin!", "de", "Moin!"},
    };
    for (const Fall& f : faelle) {
        // The update has no WHERE because the test has a single guest. Both columns are written in
        // each round, so nothing carries over from the case before.
        kern::ex("UPDATE guests SET anrede=?, briefanrede=?", {f.anrede, f.eigene});
        EXPECT_EQ(bauen(bid, "angebot", f.lang)["anrede"], f.zeile);
    }
}

TEST(Schnappschuss, OhneGastOderHausScheitertDerBau) {
    leeren();
    const int64_t bid = aufenthalt();
    kern::ex("DELETE FROM guests");
    // A missing guest has to raise an error. An empty optional would look like a utility statement
    // without readings, which callers may simply skip.
    EXPECT_ANY_THROW(dokumente::dokument_daten(zeile(bid), "angebot", "de"));
}
