/*
 * Renders the booking sheet from a JSON record and checks the finished PDF by reading its text,
 * page count, metadata and fonts back out. The sheet tests start from the complete record that
 * beispiel() returns and change a copy of it, so a test states just its difference. The fixture
 * pins the clock and the age limit first, since both end up in printed text. The last test needs
 * no record: it builds a key-value table directly and measures it.
 */
#include <gtest/gtest.h>

#include "core/einstellungen.hpp"
#include "core/fehler.hpp"
#include "layout/buchungsblatt.hpp"
#include "lib/pdf/document.hpp"
#include "lib/platform/clock.hpp"
#include "tests/lib/pdf/pdf_probe.hpp"

namespace {

using buchungsblatt::json;

// The amounts fit together, so expected sums can be traced: 665 + 49.36 + 80 = 794.36 brutto,
// 742.39 + 51.97 gives the same, and 150 - 49.36 leaves the saldo of 100.64. Empty strings, a null
// telefon and the characters <, > and & belong to the data under test; tidying them away would
// drop coverage.
json beispiel() {
    return json::parse(R"js({
      "id": 17, "haus": "Haus Düne & Meer", "hausfarbe": "#1F6F5C", "micazu": true,
      "status": "Bestätigt", "vermieter": "Anna Vermieterin",
      "vermieter_kontakt": "0171 123 · anna@example.org",
      "gast": {"name": "Tom <Jerry> & Co", "strasse": "Hauptstr. 1", "plz": "26548",
               "ort": "Norderney", "land": "Niederlande", "email": "", "telefon": null},
      "sprache": "Deutsch", "geburtstag": "",
      "anreise": "2025-07-04", "abreise": "2025-07-11", "tage": 7,
      "erwachsene": 2, "kinder": 1, "flug_an": "", "zeit_an": "14:30",
      "checkin": "16:00", "checkout": "",
      "preisart": "Preis pro Tag 95,00 € (für 2 Personen)", "erstellt": "2025-03-01",
      "lines": [
        {"text": "Miete 7 Tage", "menge": 7, "einheit": "Tage", "preis": 95, "summe": 665},
        {"text": "Strom", "menge": 123.4, "einheit": "kWh", "preis": 0.4, "summe": 49.36},
        {"text": "Endreinigung", "menge": 1, "einheit": "", "preis": 80, "summe": 80,
         "menge_text": "pauschal"}],
      "tot": {"brutto": 794.36, "vat": [{"rate": 7, "netto": 742.39, "steuer": 51.97},
                                         {"rate": 0, "netto": 1, "steuer": 0}]},
      "vorauszahlung": 150,
      "zahlungen": [
        {"label": "Nebenkosten-Vorauszahlung", "betrag": 150, "frist": "2025-03-15",
         "auto": true, "bezahlt": "2025-03-10", "ueberfaellig": true},
        {"label": "Miete", "betrag": 794.36, "frist": "2025-06-01", "auto": false,
         "bezahlt": "", "ueberfaellig": true}],
      "zaehler": [
        {"name": "Strom", "start": 1000, "ende": 1123.4, "einheit": "kWh", "abrechenbar": 123.4,
         "preis": 0.4, "kosten": 49.36}],
      "nk": {"nk": 49.36, "voraus": 150, "saldo": 100.64},
      "nk_erledigt": "", "nk_hinweis": "",
      "dokumente": [{"art": "Angebot", "nummer": "A-2025-001", "datum": "2025-02-20"}],
      "notizen": "Schlüssel beim Nachbarn\nHund < 10 kg & lieb"
    })js");
}

using probe::flat;

class Buchungsblatt : public ::testing::Test {
  protected:
    // Both values must be in place before erstellen() runs: the time becomes "Erstellt am
    // 07.07.2025", and ALTER becomes the 16 in "2 über 16 Jahre". The timestamp is noon UTC, so
    // the date does not depend on the European time zone the test runs in.
    void SetUp() override {
        platform::set_fixed_now(std::chrono::system_clock::from_time_t(1751889600));  // 2025-07-07
        kern::ALTER = 16;
    }
    void TearDown() override { platform::set_fixed_now(std::nullopt); }
};

// Each case changes its own fresh record, renders it once and must stay on one page. The strings
// are looked up one by one in the flattened text, so neither their order nor the number of
// occurrences is checked.
TEST_F(Buchungsblatt, SectionsForOneBooking) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::vector<std::string> shown;
        std::vector<std::string> absent;
    };
    // Expected strings read across line breaks, as the address does. The total is 794.36 + 150 =
    // 944.36, and the meter row's 1123.4 - 1000 gives 123,40 kWh. A VAT rate of 0 must produce no
    // line, and "&amp;" or "&lt;" would mean that text was escaped twice.
    const Case cases[] = {
        {"full record",
         [](json&) {},
         {"Buchungsübersicht #17",
          "Anna Vermieterin",
          "Erstellt am 07.07.2025",
          "Haus Düne & Meer",
          "Bestätigt · aus Micazu",
          "Tom <Jerry> & Co",
          "Hauptstr. 1 26548 Norderney Niederlande",
          "Freitag, 04.07.2025",
          "ab 16:00 Uhr",
          "Freitag, 11.07.2025",
          "um 14:30 Uhr",
          "7 Tage",
          "2 über 16 Jahre, 1 Kind bis 16 – 3 Gäste",
          "01.03.2025",
          "7 Tage",
          "123,40 kWh",
          "pauschal",
          "Miete gesamt",
          "794,36 €",
          "enthaltene MwSt. 7 % auf 742,39 €",
          "51,97 €",
          "zzgl. Nebenkosten-Vorauszahlung (wird mit Strom/Wasser verrechnet)",
          "Zu zahlen insgesamt",
          "944,36 €",
          "15.03.2025 (auto)",
          "bezahlt am 10.03.2025",
          "überfällig",
          "Strom & Wasser",
          "1.000 → 1.123,4 kWh",
          "123,40 kWh × 0,40 €",
          "Nebenkosten gesamt",
          "Rückzahlung an den Gast – offen",
          "100,64 €",
          "Angebot A-2025-001 vom 20.02.2025",
          "Schlüssel beim Nachbarn Hund < 10 kg & lieb",
          "Buchung #17 · Seite 1",
          "Anna Vermieterin · 0171 123 · anna@example.org"},
         {"MwSt. 0 %", "Seite 2", "&amp;", "&lt;"}},
        {"no meters, no settlement, nothing paid",
         [](json& x) {
             // Without meters and with nk null, the section keeps its heading and prints the text
             // of nk_hinweis in place of the table.
             x["zaehler"] = json::array();
             x["nk"] = nullptr;
             x["nk_hinweis"] = "Zählerstände bei Anreise und Abreise noch nicht erfasst.";
             x["vorauszahlung"] = 0;
             // The inner braces make one payment object inside the array. Its null frist prints as
             // "–", and being neither paid nor overdue it reads "offen".
             x["zahlungen"] = json::array({{{"label", "Anzahlung"},
                                            {"betrag", 200},
                                            {"frist", nullptr},
                                            {"auto", false},
                                            {"bezahlt", ""},
                                            {"ueberfaellig", false}}});
             x["kinder"] = 0;
             x["tage"] = 1;
             // With no times the prefixes must vanish as well. The absent strings "ab " and "um "
             // are searched in the whole sheet, so a new label such as "Datum" followed by a blank
             // would also trip this case.
             x["checkin"] = "";
             x["zeit_an"] = "";
             x["erstellt"] = "";
             // Replaces the whole guest, so land is missing here rather than empty. The street of
             // blanks and the empty postcode are skipped, which leaves "Adresse Emden".
             x["gast"] = {{"name", ""}, {"strasse", "  "}, {"plz", ""}, {"ort", "Emden"}};
             x["micazu"] = false;
             x["notizen"] = " \n ";
             x["dokumente"] = json::array();
         },
         {"Strom & Wasser Zählerstände bei Anreise und Abreise noch nicht erfasst.", "1 Tag",
          "0 Kinder bis 16 – 2 Gäste", "Anzahlung", "200,00 € –", "offen", "Adresse Emden",
          "Gebucht am –", "Flug Ankunft –"},
         {"Zu zahlen insgesamt", "Nebenkosten gesamt", "aus Micazu", "Notizen", "Dokumente", "ab ",
          "um "}},
        {"settlement with a payment due from the guest, no payments",
         [](json& x) {
             // 150 - 180.5 = -30.5: the negative sign selects "Nachzahlung vom Gast", and the
             // amount itself prints without a minus.
             x["nk"] = {{"nk", 180.5}, {"voraus", 150}, {"saldo", -30.5}};
             x["nk_erledigt"] = "2025-07-20";
             x["zahlungen"] = json::array();
         },
         {"Nachzahlung vom Gast – erledigt am 20.07.2025", "30,50 €"},
         {"Zahlungen", "-30,50"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json x = beispiel();
        c.change(x);
        const std::string pdf = buchungsblatt::erstellen(x);
        EXPECT_EQ(probe::pages(pdf), 1);
        const std::string text = flat(probe::text(pdf));
        for (const auto& s : c.shown)
            EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
        for (const auto& s : c.absent) EXPECT_EQ(text.find(s), std::string::npos) << s;
    }
}

TEST_F(Buchungsblatt, MetadataAndFonts) {
    const std::string pdf = buchungsblatt::erstellen(beispiel());
    auto info = probe::info(pdf);
    EXPECT_EQ(info["Title"], "Buchungsübersicht #17 – Tom <Jerry> & Co");
    EXPECT_EQ(info["Author"], "Anna Vermieterin");
    const std::string fonts = probe::fonts(pdf);
    EXPECT_NE(fonts.find("DejaVuSans-Bold"), std::string::npos) << fonts;
}

// The 25 extra cost lines and 60 note lines force a page break. Finding the last note line shows
// that nothing was cut off at the end.
TEST_F(Buchungsblatt, LongSheetFlowsOntoMorePages) {
    json x = beispiel();
    for (int i = 0; i < 25; ++i)
        x["lines"].push_back({{"text", "Zusatzleistung " + std::to_string(i)},
                              {"menge", 1},
                              {"einheit", "Stk"},
                              {"preis", 10},
                              {"summe", 10}});
    std::string notiz;
    for (int i = 1; i <= 60; ++i) notiz += "Notizzeile " + std::to_string(i) + "\n";
    x["notizen"] = notiz;
    const std::string pdf = buchungsblatt::erstellen(x);
    const int pages = probe::pages(pdf);
    ASSERT_GE(pages, 2);
    for (int p = 1; p <= pages; ++p)
        EXPECT_NE(probe::text(pdf, p).find("Buchung #17 · Seite " + std::to_string(p)),
                  std::string::npos);
    const std::string all = probe::text(pdf);
    EXPECT_NE(all.find("Notizzeile 60"), std::string::npos);
    // The payments block stays whole on one page.
    int zahl_seite = 0, ueber_seite = 0;
    // A later match overwrites an earlier one, so the last page wins. "überfällig" stands for the
    // unpaid second payment; equal pages mean that the heading and this row stay together.
    for (int p = 1; p <= pages; ++p) {
        std::string t = probe::text(pdf, p);
        if (t.find("Zahlungen") != std::string::npos) zahl_seite = p;
        if (t.find("überfällig") != std::string::npos) ueber_seite = p;
    }
    EXPECT_EQ(zahl_seite, ueber_seite);
}

TEST_F(Buchungsblatt, LongCostTableRepeatsItsHead) {
    json x = beispiel();
    for (int i = 0; i < 70; ++i)
        x["lines"].push_back({{"text", "Posten " + std::to_string(i)},
                              {"menge", 1},
                              {"einheit", "Stk"},
                              {"preis", 1},
                              {"summe", 1}});
    const std::string pdf = buchungsblatt::erstellen(x);
    ASSERT_GE(probe::pages(pdf), 2);
    EXPECT_NE(probe::text(pdf, 2).find("Einzelpreis"), std::string::npos);
}

// The record is reset before each change so that faults do not add up. A colour that is not a hex
// value raises Fehler and a missing tot raises some exception, while flug_an and nk may be absent.
TEST_F(Buchungsblatt, BadInputThrows) {
    json x = beispiel();
    x["hausfarbe"] = "grün";
    EXPECT_THROW(buchungsblatt::erstellen(x), Fehler);
    x = beispiel();
    x.erase("tot");
    EXPECT_ANY_THROW(buchungsblatt::erstellen(x));
    x = beispiel();
    x.erase("flug_an");
    x.erase("nk");
    EXPECT_NO_THROW(buchungsblatt::erstellen(x));
}

// Keys print literally, whereas values are read as markup: "A <&>" stays as it is, but
// "<b>fett</b>" comes out as "fett". Plain text passed as a value therefore has to be escaped by
// the caller.
TEST_F(Buchungsblatt, KvTableShowsDashForEmptyValues) {
    buchungsblatt::Blatt b{
        180 * pdf::mm, "TL", "TL-Bold", {"p", "TL", 9.5, 13}, {"pk", "TL", 8.5, 11}};
    // The expected width uses 90 mm, half of the 180 mm given to the sheet. Wrapping with no space
    // available must still return the full fixed width.
    auto t = buchungsblatt::kv_tabelle(b, {{"A <&>", ""}, {"B", "<b>fett</b>"}}, 40 * pdf::mm);
    EXPECT_NEAR(t->wrap(0, 0).w, 86 * pdf::mm, 1e-6);  // 40 + (90 - 4 - 40)
    pdf::Document d;
    const auto r = pdf::build(d, {t});
    const std::string text = flat(probe::text(r.pdf));
    EXPECT_NE(text.find("A <&> –"), std::string::npos) << text;
    EXPECT_NE(text.find("B fett"), std::string::npos) << text;
}

}  // namespace
