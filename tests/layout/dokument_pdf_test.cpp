/*
 * Renders four kinds of letter (offer, booking confirmation, utility statement, overall invoice)
 * from JSON snapshots and checks the PDF that comes back. Most tests go through brief(), which
 * builds the document row, runs the layout and returns the PDF with its scale, page count and
 * number of layout passes. Content tests flatten the extracted text and hand it to erwarten();
 * geometry tests look up single words by position, in points measured down from the top of the
 * page. The snapshot builders extend bestaetigung(), so a change there reaches the other kinds
 * too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/fehler.hpp"
#include "language/texte.hpp"
#include "layout/dokument_pdf.hpp"
#include "lib/pdf/geometry.hpp"
#include "tests/hilfe/dokumente.hpp"
#include "tests/lib/pdf/pdf_probe.hpp"

namespace {

using layout::json;
using namespace testhilfe;

// The kind decides the first letter of the number, so "angebot" becomes A-2025-007, and a kind not
// listed falls through to G, which "gesamt" relies on. An empty wz means no watermark.
layout::DokumentPdf brief(const std::string& art, const json& x,
                          const kern::Einstellungen& s = vermieter(), const std::string& wz = "") {
    const char prefix = art == "angebot"       ? 'A'
                        : art == "rechnung"    ? 'R'
                        : art == "nebenkosten" ? 'N'
                                               : 'G';
    return layout::dokument_pdf_mit_skala(dokument_zeile(art, std::string(1, prefix) + "-2025-007"),
                                          x, s, wz);
}

// Text with blanks collapsed and no-break spaces as blanks.
std::string text(const std::string& pdf, int seite = 0) {
    std::string t = probe::flat(probe::text(pdf, seite));
    // U+00A0 takes two bytes in UTF-8, hence the length 2. The search starts over after each
    // replacement and ends because the inserted blank cannot match again.
    for (size_t p; (p = t.find("\u00a0")) != std::string::npos;) t.replace(p, 2, " ");
    return t;
}

// Strings in da must occur and those in nicht must not. They are plain, case-sensitive substrings
// checked without regard to order, so "Kind" in nicht also rules out "Kinder". A failed check does
// not stop the remaining ones.
void erwarten(const std::string& t, const std::vector<std::string>& da,
              const std::vector<std::string>& nicht = {}) {
    for (const auto& s : da)
        EXPECT_NE(t.find(s), std::string::npos) << "missing: " << s << "\n" << t;
    for (const auto& s : nicht) EXPECT_EQ(t.find(s), std::string::npos) << "unexpected: " << s;
}

// Words of the first page, top to bottom.
std::vector<probe::Word> woerter(const std::string& pdf, int seite = 1) {
    std::vector<probe::Word> w;
    for (auto& x : probe::words(pdf))
        if (x.page == seite) w.push_back(x);
    return w;
}
// Returns the match with index n, counted from 0; the decrement runs only when the text is equal.
// Words must match whole, including punctuation such as the colon in "Aufenthalt:". The reference
// points into w, so the vector has to be a named variable that outlives it.
const probe::Word& wort(const std::vector<probe::Word>& w, const std::string& s, int n = 0) {
    for (const auto& x : w)
        if (x.text == s && n-- == 0) return x;
    throw std::runtime_error("word not found: " + s);
}

// Snapshot with three positions and a total of 900. The keys with an underscore add the payment
// deadline, and a deposit of 0 with no deadline of its own; tests that want a deposit have to set
// _anz and _anz_frist together.
json bestaetigung(const std::string& sprache = "de") {
    json x = schnappschuss(3, sprache);
    x["_frist"] = "2025-03-15";
    x["_anz"] = 0;
    x["_anz_frist"] = nullptr;
    return x;
}

// The same booking is rendered three times, so just wording and formats differ: 01.03.2025,
// 01-03-2025 and 03/01/2025 are one date. The tax figures add up to the total, 841.12 + 58.88 =
// 900.
TEST(DokumentPdf, ConfirmationInEachLanguage) {
    struct Fall {
        std::string sprache;
        std::vector<std::string> da;
    };
    const Fall faelle[] = {
        {"de",
         {"Buchungsbestätigung Nr. R-2025-007", "Datum: 01.03.2025",
          "Aufenthalt: Haus Düne, 05.07.2025 – 12.07.2025 (7 Tage, 2 Pers. über 16, 1 Kind)",
          "Bitte überweisen Sie den Betrag bis zum 15.03.2025 auf folgendes Konto:",
          "Anna Vermieterin IBAN DE02 1203 0000 0000 2020 51 Verwendungszweck: R-2025-007",
          "Enthaltene Umsatzsteuer: 7 % auf 841,12 € netto = 58,88 €.", "900,00 €",
          "Mit freundlichen Grüßen Anna Vermieterin"}},
        {"nl",
         {"Boekingsbevestiging nr. R-2025-007", "Datum: 01-03-2025", "05-07-2025 – 12-07-2025",
          "uiterlijk 15-03-2025", "Omschrijving: R-2025-007", "€ 900,00",
          "Met vriendelijke groet"}},
        {"en",
         {"Booking confirmation No. R-2025-007", "Date: 03/01/2025", "07/05/2025 – 07/12/2025",
          "by 03/15/2025", "Reference: R-2025-007", "€900.00",
          "VAT included: 7 % on €841.12 net = €58.88."}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.sprache);
        const auto r = brief("rechnung", bestaetigung(f.sprache));
        EXPECT_EQ(r.seiten, 1);
        EXPECT_EQ(probe::pages(r.pdf), 1);
        erwarten(text(r.pdf), f.da);
    }
    const auto info = probe::info(brief("rechnung", bestaetigung()).pdf);
    EXPECT_EQ(info.at("Title"), "Buchungsbestätigung R-2025-007");
    EXPECT_EQ(info.at("Author"), "Anna Vermieterin");
}

// Checks the return line, recipient and sender, then how missing guest fields close up without
// leaving gaps.
TEST(DokumentPdf, LetterHeadAndStayLine) {
    const std::string t = text(brief("rechnung", bestaetigung()).pdf);
    erwarten(t, {"Anna Vermieterin · Dünenweg 3 · 26548 Norderney",
                 "Tom Jansen Dorpsstraat 12 1234 AB Zandvoort Niederlande",
                 "Anna Vermieterin Dünenweg 3 26548 Norderney Tel. 0171 123 anna@example.org "
                 "Steuernr.: 12/345/67890"});

    struct Fall {
        const char* name;
        std::function<void(json&)> aendern;
        std::vector<std::string> da, nicht;
    };
    // The country line is dropped for exactly "Deutschland"; the lower-case spelling still prints.
    // In the first case the city runs straight into the title, which shows that no country line is
    // left between them. Null nights count as 0, and 0 children removes that part of the stay
    // line.
    const Fall faelle[] = {
        {"German country, no street, one night, no children",
         [](json& x) {
             x["gast"]["land"] = "Deutschland";
             x["gast"].erase("strasse");
             x["naechte"] = 1;
             x["kinder"] = 0;
         },
         {"Tom Jansen 1234 AB Zandvoort Buchungsbestätigung", "(1 Tag, 2 Pers. über 16)"},
         {"Deutschland", "Kind"}},
        {"lower-case country, street of two lines, postcode only, nights missing",
         [](json& x) {
             x["gast"]["land"] = "deutschland";
             x["gast"]["strasse"] = "Hof 2\nHinterhaus";
             x["gast"]["ort"] = "";
             x["naechte"] = nullptr;
             x["kinder"] = 2;
         },
         {"Tom Jansen Hof 2 Hinterhaus 1234 AB deutschland", "(0 Tage, 2 Pers. über 16, 2 Kinder)"},
         {}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        json x = bestaetigung();
        f.aendern(x);
        erwarten(text(brief("rechnung", x).pdf), f.da, f.nicht);
    }

    // Works on a copy of the settings. An empty tax number must remove the label along with the
    // value.
    kern::Einstellungen s = vermieter();
    s["steuernummer"] = "";
    erwarten(text(brief("rechnung", bestaetigung(), s).pdf), {"anna@example.org"}, {"Steuernr."});
}

TEST(DokumentPdf, ConfirmationTotalsAndVat) {
    struct Fall {
        const char* name;
        std::function<void(json&)> aendern;
        std::vector<std::string> da, nicht;
    };
    // The cases change the stored tot or the lines, and nothing recalculates one from the other.
    // In "two rates" the parts add up to 300 + 100 = 400 although the total stays 900: the tax
    // sentence prints the stored figures.
    const Fall faelle[] = {
        {"nothing open still asks for payment",
         [](json& x) {
             // An open amount of 0 is still set out as 900 less 900, and the bank details remain.
             x["tot"]["anzahlung"] = 900;
             x["tot"]["offen"] = 0;
         },
         {"Gesamtbetrag 900,00 €", "abzgl. geleistete Anzahlung −900,00 €",
          "Zu zahlender Betrag 0,00 €", "Bitte überweisen Sie", "Verwendungszweck: R-2025-007"},
         {"Nebenkosten-Vorauszahlung"}},
        {"two rates",
         [](json& x) {
             x["tot"]["vat"] = {{{"rate", 7}, {"netto", 280.37}, {"steuer", 19.63}},
                                {{"rate", 19}, {"netto", 84.03}, {"steuer", 15.97}}};
         },
         {"Enthaltene Umsatzsteuer: 7 % auf 280,37 € netto = 19,63 €; 19 % auf 84,03 € netto = "
          "15,97 €."},
         {"Zu zahlender Betrag"}},
        {"rate 0 only",
         [](json& x) {
             x["tot"]["vat"] = {{{"rate", 0}, {"netto", 900}, {"steuer", 0}}};
         },
         {"Es wird keine Umsatzsteuer berechnet."},
         {"Enthaltene"}},
        {"utility advance paid",
         [](json& x) {
             // The advance is added and, once voraus_bezahlt holds a date, deducted again: 900 +
             // 150 = 1050, then 1050 - 150 = 900. The hint announcing the advance disappears with
             // the payment.
             x["vorauszahlung"] = 150;
             x["voraus_bezahlt"] = "2025-03-10";
         },
         {"Reisepreis 900,00 €", "zzgl. Nebenkosten-Vorauszahlung (wird nach Abreise",
          "Gesamtbetrag inkl. Vorauszahlung 1.050,00 €",
          "abzgl. Anzahlung vom 10.03.2025 −150,00 €", "Zu zahlender Betrag 900,00 €"},
         {"Ihrem Mietpreis", "Zusätzlich zum Mietpreis"}},
        {"utility advance not paid",
         [](json& x) { x["vorauszahlung"] = 150; },
         {"Gesamtbetrag inkl. Vorauszahlung 1.050,00 €"},
         {"abzgl. Anzahlung vom", "Zu zahlender Betrag"}},
        {"quantities",
         [](json& x) {
             // Measured units print with two decimals, so 123.4 becomes "123,40 kWh" and 3 becomes
             // "3,00 m³", while days stay whole numbers. A menge_text replaces the quantity
             // altogether.
             x["lines"].push_back({{"text", "Strom"},
                                   {"menge", 123.4},
                                   {"einheit", "kWh"},
                                   {"preis", 0.4},
                                   {"summe", 49.36}});
             x["lines"].push_back({{"text", "Wasser"},
                                   {"menge", 3},
                                   {"einheit", "m³"},
                                   {"preis", 5},
                                   {"summe", 15}});
             x["lines"].push_back({{"text", "Endreinigung"},
                                   {"menge", 1},
                                   {"einheit", ""},
                                   {"preis", 80},
                                   {"summe", 80},
                                   {"menge_text", "pauschal"}});
         },
         {"1 Miete 7 Tage 7 Tage 100,00 € 700,00 €", "123,40 kWh", "3,00 m³", "pauschal",
          "1 Stück"},
         {"123,4 kWh"}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        json x = bestaetigung();
        f.aendern(x);
        const auto r = brief("rechnung", x);
        EXPECT_EQ(r.seiten, 1);
        erwarten(text(r.pdf), f.da, f.nicht);
    }
}

// Without a deposit an offer carries no bank details, just its validity date taken from _frist.
TEST(DokumentPdf, Offers) {
    json ohne = bestaetigung();
    erwarten(text(brief("angebot", ohne).pdf),
             {"Angebot Nr. A-2025-007", "Gesamtbetrag 900,00 €",
              "Dieses Angebot ist gültig bis 15.03.2025."},
             {"Verwendungszweck", "Bitte überweisen", "Anzahlung"});

    json mit = bestaetigung();
    // The deposit is announced, not subtracted, hence "−300" among the strings that must be
    // missing. Its hint brings the bank details along, and they come before the validity line.
    mit["tot"]["anzahlung"] = 300;
    mit["_anz"] = 300;
    mit["_anz_frist"] = "2025-03-11";
    erwarten(text(brief("angebot", mit).pdf),
             {"Anzahlung zur Reservierung 300,00 €",
              "Bei Buchung wird eine Anzahlung in Höhe von 300,00 € fällig, zahlbar bis zum "
              "11.03.2025. Nach Zahlungseingang erhalten Sie eine Buchungsbestätigung. Anna "
              "Vermieterin IBAN DE02 1203 0000 0000 2020 51 Verwendungszweck: A-2025-007 Dieses "
              "Angebot ist gültig bis 15.03.2025."},
             {"−300", "Zu zahlender Betrag", "Bitte überweisen"});

    // With a deposit of 300 the deadline key is required. Leaving it out raises Fehler instead of
    // printing a sentence without a date.
    mit.erase("_anz_frist");
    EXPECT_THROW(brief("angebot", mit), Fehler);
}

// Builds a statement from the balance backwards: the lines cost 48 + 42.5 = 90.5, and the advance
// is 90.5 - offen. An offen of -12.5 thus means that 103 was paid in advance, and 30 means 60.5.
json nebenkosten(double offen, const json& verbrauch = nullptr) {
    json x = bestaetigung();
    x["lines"] = {
        {{"text", "Strom"}, {"menge", 120}, {"einheit", "kWh"}, {"preis", 0.4}, {"summe", 48}},
        {{"text", "Wasser"}, {"menge", 8.5}, {"einheit", "m³"}, {"preis", 5}, {"summe", 42.5}}};
    x["tot"] = {
        {"brutto", 90.5}, {"vat", json::array()}, {"anzahlung", 90.5 - offen}, {"offen", offen}};
    x["verbrauch"] = verbrauch;
    return x;
}

// The sign of offen picks the closing text. Below zero the refund is named as a positive 12,50 €
// and no bank details appear; above zero the guest is asked to pay by the deadline; at zero
// neither happens.
TEST(DokumentPdf, UtilityStatementBalance) {
    struct Fall {
        double offen;
        std::vector<std::string> da, nicht;
    };
    const Fall faelle[] = {
        {-12.5,
         {"Nebenkosten gesamt 90,50 €", "abzgl. Nebenkosten-Vorauszahlung −103,00 €",
          "Rückzahlung an Sie 12,50 €",
          "Den Betrag von 12,50 € überweise ich Ihnen in den nächsten Tagen zurück."},
         {"Verwendungszweck", "Bitte überweisen", "−12,50"}},
        {30,
         {"Nachzahlung 30,00 €", "Bitte überweisen Sie den Betrag bis zum 15.03.2025",
          "Verwendungszweck: N-2025-007"},
         {"überweise ich Ihnen"}},
        {0, {"Ausgeglichen – keine Zahlung offen"}, {"Verwendungszweck", "überweise ich Ihnen"}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.offen);
        erwarten(text(brief("nebenkosten", nebenkosten(f.offen)).pdf), f.da, f.nicht);
    }
    // A statement shows the advance hint only when its snapshot carries an advance.
    json x = nebenkosten(0);
    x["vorauszahlung"] = 90.5;
    erwarten(text(brief("nebenkosten", x).pdf),
             {"Zusätzlich zum Mietpreis wird eine Nebenkosten-Vorauszahlung von 90,50 € fällig."});
}

json verbrauch_satz() {
    return json::parse(R"js({
      "tage": 7, "gaeste": 3,
      "tag": {"kwh": 17.14, "m3": 0.5, "eur": 12.93},
      "person": {"kwh": 5.71, "m3": 0.123, "eur": 4.31},
      "schnitt": {"kwh": 5.1, "m3": 0.132, "eur": 4.02, "anzahl": 4},
      "abweichung": 7, "abw_strom": 12, "abw_wasser": -7
    })js");
}

TEST(DokumentPdf, ConsumptionBox) {
    struct Fall {
        const char* name;
        std::function<void(json&)> aendern;
        std::vector<std::string> da, nicht;
    };
    // Kilowatt hours are rounded to one decimal, 17.14 to 17,1, and water per guest is shown in
    // litres as well, 0.123 m³ being 123 litres. A deviation of 0 and a missing one must read
    // differently, and a null schnitt removes both the average row and the comparison.
    const Fall faelle[] = {
        {"above and below",
         [](json&) {},
         {"Ihr Verbrauch im Überblick", "pro Tag (3 Gäste) 17,1 kWh 0,50 m³ 12,93 €",
          "pro Gast und Tag 5,7 kWh", "123 Liter 0,123 m³", "4,31 €",
          "Durchschnitt aller Gäste in Haus Düne (pro Gast und Tag) 5,1 kWh", "132 Liter 0,132 m³",
          "4,02 €",
          "Pro Gast und Tag im Vergleich zum Durchschnitt – Strom: 12 % mehr · Wasser: 7 % "
          "weniger"},
         {}},
        {"equal and missing",
         [](json& v) {
             v["abw_strom"] = 0;
             v.erase("abw_wasser");
         },
         {"Strom: wie der Durchschnitt · Wasser: –"},
         {}},
        {"without average",
         [](json& v) { v["schnitt"] = nullptr; },
         {"pro Gast und Tag 5,7 kWh", "123 Liter 0,123 m³"},
         {"Durchschnitt", "im Vergleich"}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        json v = verbrauch_satz();
        f.aendern(v);
        erwarten(text(brief("nebenkosten", nebenkosten(0, v)).pdf), f.da, f.nicht);
    }
    // Other kinds never show it, a statement without a record shows none.
    json x = nebenkosten(0, verbrauch_satz());
    x["tot"]["offen"] = 900;
    erwarten(text(brief("rechnung", x).pdf), {}, {"Ihr Verbrauch"});
    // An empty object counts as no record, just like the null that nebenkosten() uses by default.
    erwarten(text(brief("nebenkosten", nebenkosten(0, json::object())).pdf), {}, {"Ihr Verbrauch"});
}

// The figures balance in two ways: 900 + 90.5 = 990.5 is the price, and the payments 150 + 900 -
// 59.5 come to the same sum. Utility costs less the advance, 90.5 - 150, give the -59.5 paid back.
// The labels are text keys, translated when printed.
json gesamtrechnung() {
    json x = bestaetigung();
    x["tot"] = json::parse(R"js({
      "brutto": 990.5, "vat": [], "reise": 900, "nk": 90.5, "nk_fehlt": false,
      "zahlungen": [
        {"label": "zg_voraus", "datum": "2025-03-10", "betrag": 150},
        {"label": "zg_miete", "datum": "2025-06-20", "betrag": 900},
        {"label": "g_nk_erst", "datum": "2025-07-20", "betrag": -59.5}],
      "zahlungen_summe": 990.5, "voraus": 150, "abzuege": [], "gezahlt": 1050,
      "anzahlung": 0, "offen": -59.5})js");
    return x;
}

TEST(DokumentPdf, OverallInvoice) {
    struct Fall {
        const char* name;
        std::function<void(json&)> aendern;
        std::vector<std::string> da, nicht;
    };
    // The closing line compares the price with zahlungen_summe, not with offen: the first case
    // reads as paid in full although offen is -59.5. A negative payment is listed as "Ausgang"
    // instead of "Eingang".
    const Fall faelle[] = {
        {"paid in full, money paid out",
         [](json&) {},
         {"Gesamtrechnung Nr. G-2025-007", "Reisepreis 900,00 €",
          "zzgl. Nebenkosten-Vorauszahlung 150,00 €",
          "Abrechnungsbetrag laut Nebenkostenabrechnung 90,50 €", "Erstattung Nebenkosten −59,50 €",
          "Gesamtpreis 990,50 €", "Zahlungen",
          "Nebenkosten-Vorauszahlung (Eingang 10.03.2025) 150,00 €",
          "Reisepreis (Eingang 20.06.2025) 900,00 €",
          "Erstattung Nebenkosten (Ausgang 20.07.2025) −59,50 €", "Summe der Zahlungen 990,50 €",
          "Vollständig bezahlt – vielen Dank!"},
         {"Bitte überweisen", "Verwendungszweck"}},
        {"meters missing",
         [](json& x) {
             // With the meter readings missing, the printed price is 900, reise plus an nk of 0,
             // even though brutto still holds 990.5. No verdict on the balance may appear while
             // the utility costs are unknown.
             x["tot"]["nk_fehlt"] = true;
             x["tot"]["nk"] = 0;
         },
         {"Nebenkosten: Zählerstände noch nicht erfasst", "Gesamtpreis 900,00 €",
          "Summe der Zahlungen 990,50 €"},
         {"Abrechnungsbetrag", "Erstattung Nebenkosten −", "Vollständig", "Noch zu zahlen",
          "Guthaben"}},
        {"still open, no advance",
         [](json& x) {
             // 990.5 - 500 leaves 490,50 € to pay. Without an advance there is nothing to settle
             // against the utility costs, so neither a refund nor an extra payment row is printed.
             x["tot"]["voraus"] = 0;
             x["tot"]["zahlungen"] = {
                 {{"label", "zg_teil"}, {"datum", "2025-05-01"}, {"betrag", 500}}};
             x["tot"]["zahlungen_summe"] = 500;
         },
         {"Teilzahlung (Eingang 01.05.2025) 500,00 €", "Noch zu zahlen 490,50 €"},
         {"zzgl. Nebenkosten-Vorauszahlung", "Erstattung", "Nachzahlung"}},
        {"no payments",
         [](json& x) { x["tot"]["zahlungen"] = json::array(); },
         {"Gesamtpreis 990,50 €"},
         {"Zahlungen", "Summe der Zahlungen", "Vollständig"}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        json x = gesamtrechnung();
        f.aendern(x);
        const auto r = brief("gesamt", x);
        EXPECT_EQ(r.seiten, 1);
        erwarten(text(r.pdf), f.da, f.nicht);
    }
}

// The thanks and greeting are placed from the foot of the page, independent of how far the content
// reaches.
TEST(DokumentPdf, OverallInvoiceClosesAtTheFootOfPageOne) {
    const auto r = brief("gesamt", gesamtrechnung());
    const auto w = woerter(r.pdf);
    // The capital letter matters: "Vielen" begins the closing, whereas the line about full payment
    // contains "vielen".
    const auto& dank = wort(w, "Vielen");
    const auto& gruss = wort(w, "Grüßen");
    // This index holds because this letter has no bank details; they would add one more
    // "Vermieterin" ahead of the greeting.
    const auto& name = wort(w, "Vermieterin", 2);  // return line, sender, greeting
    // The greeting's last line ends 16 mm above the foot of the page.
    const double fuss = pdf::A4_HEIGHT - 16 * pdf::mm;
    EXPECT_LT(name.y1, fuss);
    EXPECT_GT(name.y1, fuss - 5);
    EXPECT_LT(dank.y1, gruss.y0);
    EXPECT_NEAR(dank.x0, 22 * pdf::mm, 1);
    // Nothing of the closing flows with the content: the totals end above it.
    EXPECT_LT(wort(w, "Vollständig").y1, dank.y0 - 8 * pdf::mm);
}

// Guest data, position texts and overridden labels may all contain markup characters. They must
// neither be taken as tags nor show up as entities.
TEST(DokumentPdf, TextsPrintAsTyped) {
    json x = bestaetigung();
    x["gast"]["name"] = "Tom <b>Jerry</b> & Co";
    x["haus"] = "Düne & Meer <Nord>";
    x["lines"][0]["text"] = "Miete <i> & Co";
    i18n::overrides_setzen(
        {{"de", {{"g_gesamt", "Summe & <Rest>"}, {"verwendungszweck", "Zweck & Ref"}}}});
    const std::string t = text(brief("rechnung", x).pdf);
    // The overrides are shared state, so they are cleared before the checks; otherwise the changed
    // labels would carry over into later tests.
    i18n::overrides_setzen({});
    erwarten(t,
             {"Tom <b>Jerry</b> & Co", "Aufenthalt: Düne & Meer <Nord>,", "Miete <i> & Co",
              "Summe & <Rest> 900,00 €", "Zweck & Ref: R-2025-007"},
             {"&amp;", "&lt;"});
}

// Calls the layout directly, since brief() builds its own document row and could not pass one
// without "nummer". The message must quote the key in German quotation marks, even for "summe",
// which sits inside a position.
TEST(DokumentPdf, MissingRequiredKeyNamesIt) {
    struct Fall {
        const char* key;
        std::function<void(json&, json&)> weg;
    };
    const Fall faelle[] = {
        {"nummer", [](json& d, json&) { d.erase("nummer"); }},
        {"gast", [](json&, json& x) { x.erase("gast"); }},
        {"haus", [](json&, json& x) { x.erase("haus"); }},
        {"tot", [](json&, json& x) { x.erase("tot"); }},
        {"summe", [](json&, json& x) { x["lines"][0].erase("summe"); }},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.key);
        json d = dokument_zeile("rechnung", "R-2025-007");
        json x = bestaetigung();
        f.weg(d, x);
        try {
            layout::dokument_pdf(d, x, vermieter());
            ADD_FAILURE() << "no error";
        } catch (const Fehler& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("„") + f.key + "“"), std::string::npos)
                << e.what();
        }
    }
}

// Takes just the lines from the larger snapshot; tot remains that of three positions. The number
// of rows is what drives the page overflow, so the sums need not match them.
json mit_positionen(int n, const std::string& art = "rechnung") {
    json x = bestaetigung();
    x["lines"] = schnappschuss(n)["lines"];
    if (art == "angebot") {
        x["tot"]["anzahlung"] = 300;
        x["_anz"] = 300;
        x["_anz_frist"] = "2025-03-11";
    }
    return x;
}

// Each pass lays out the whole letter at a smaller scale until it fits. layouts counts these
// passes: 1 when full size is enough, 5 when 0.76 fits, and 7 at 0.65, the smallest scale, where a
// second page is accepted.
TEST(DokumentPdf, ShrinksUntilItFitsOnOnePage) {
    struct Fall {
        int positionen;
        double skala;
        int layouts, seiten;
    };
    // 17 positions overflow at 0.82 and fit at 0.76; 30 overflow even at 0.65.
    const Fall faelle[] = {{10, 1.0, 1, 1}, {17, 0.76, 5, 1}, {30, 0.65, 7, 2}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.positionen);
        const auto r = brief("rechnung", mit_positionen(f.positionen));
        EXPECT_DOUBLE_EQ(r.skala, f.skala);
        EXPECT_EQ(r.layouts, f.layouts);
        EXPECT_EQ(r.seiten, f.seiten);
        EXPECT_EQ(probe::pages(r.pdf), f.seiten);
        // The first page carries no page number; numbering shows from page 2 on.
        EXPECT_EQ(text(r.pdf).find("R-2025-007 · 1"), std::string::npos);
        if (f.seiten == 2) {
            const std::string t2 = text(r.pdf, 2);
            erwarten(t2, {"R-2025-007 · 2", "Mit freundlichen Grüßen"});
            // The header row repeats on the page the table runs onto.
            EXPECT_EQ(probe::count(t2, "Pos. Beschreibung"), 1u) << t2;
        }
    }
}

// Compares one letter at full size with one at 0.65, which spills onto a second page. Address and
// sender must keep position and height to 0.05 pt, whatever happens to the text below.
TEST(DokumentPdf, LetterHeadStaysAtEveryScale) {
    const auto gross = brief("gesamt", [] {
        json x = gesamtrechnung();
        return x;
    }());
    json lang = gesamtrechnung();
    lang["lines"] = schnappschuss(30)["lines"];
    const auto klein = brief("gesamt", lang);
    ASSERT_DOUBLE_EQ(gross.skala, 1.0);
    ASSERT_DOUBLE_EQ(klein.skala, 0.65);
    const auto a = woerter(gross.pdf), b = woerter(klein.pdf);
    // Each pair is a word and its index on the page: the first "Anna" stands in the return line,
    // the second in the sender block.
    for (const auto& [w, n] : std::vector<std::pair<std::string, int>>{
             {"Anna", 0}, {"Steuernr.:", 0}, {"Anna", 1}, {"Zandvoort", 0}, {"Niederlande", 0}}) {
        SCOPED_TRACE(w);
        EXPECT_NEAR(wort(a, w, n).y0, wort(b, w, n).y0, 0.05);
        EXPECT_NEAR(wort(a, w, n).x0, wort(b, w, n).x0, 0.05);
        EXPECT_NEAR(wort(a, w, n).y1 - wort(a, w, n).y0, wort(b, w, n).y1 - wort(b, w, n).y0, 0.05);
    }
    // The greeting ends 16 mm above the foot of page 1 at both scales.
    const double fuss = pdf::A4_HEIGHT - 16 * pdf::mm;
    for (const auto* w : {&a, &b}) {
        EXPECT_NEAR(wort(*w, "Mit").x0, 22 * pdf::mm, 0.5);
        EXPECT_LT(wort(*w, "Vermieterin", 2).y1, fuss);
        EXPECT_GT(wort(*w, "Vermieterin", 2).y1, fuss - 4);
    }
    // The body text does shrink.
    EXPECT_LT(wort(b, "Aufenthalt:").y1 - wort(b, "Aufenthalt:").y0,
              0.7 * (wort(a, "Aufenthalt:").y1 - wort(a, "Aufenthalt:").y0));
}

// Distances run from the top of one word to the top of another, so they include the height of the
// lines between. At scale 1 the first is 13.5 + 6 + 13.5 = 33 pt; at 0.65 it would be 8.775 + 6 +
// 8.775 = 23.55 pt, because the 6 pt do not shrink.
TEST(DokumentPdf, SpacersFollowingTheBodyLeadingShrinkOthersStay) {
    for (const int n : {3, 30}) {
        const auto r = brief("angebot", mit_positionen(n, "angebot"));
        SCOPED_TRACE(r.skala);
        const double s = r.skala;
        const auto w = probe::words(r.pdf);
        // Gives page and top edge of the first match. The parameter s hides the scale of the same
        // name inside the lambda.
        auto y0 = [&](const std::string& s) {
            for (const auto& x : w)
                if (x.text == s) return std::pair{x.page, x.y0};
            throw std::runtime_error(s);
        };
        // Stay line, 6 pt + one body line, intro.
        EXPECT_NEAR(y0("Sehr").second - y0("Aufenthalt:").second, 13.5 * s + 6 + 13.5 * s, 0.3);
        // Deposit hint's last line, one body line + 4 pt, the bank block's two lines.
        const auto hinweis = y0("Buchungsbestätigung."), iban = y0("IBAN");
        ASSERT_EQ(hinweis.first, iban.first);
        EXPECT_NEAR(iban.second - hinweis.second, 13.5 * s + (13.5 * s + 4) + 13.5 * s, 0.3);
        // Bank block's last line, a fixed 6 pt, the validity line.
        EXPECT_NEAR(y0("Dieses").second - y0("Verwendungszweck:").second, 13.5 * s + 6, 0.3);
    }
}

// The picture must keep its 1600 by 1200 pixels and sit in the file once as JPEG data, which is
// what /DCTDecode marks. Needs the pdfimages tool; its error output is discarded, so a missing
// tool shows up as an empty list.
TEST(DokumentPdf, WatermarkIsEmbeddedAsGiven) {
    const std::string bild = jpeg(1600, 1200);
    const auto mit = brief("rechnung", bestaetigung(), vermieter(), bild);
    probe::File f(mit.pdf);
    const std::string liste = probe::run("pdfimages -list '" + f.path() + "' 2>/dev/null");
    EXPECT_NE(liste.find("1600  1200  rgb"), std::string::npos) << liste;
    EXPECT_EQ(probe::count(liste, " image "), 1u) << liste;
    EXPECT_EQ(probe::count(mit.pdf, "/DCTDecode"), 1u);

    const auto ohne = brief("rechnung", bestaetigung());
    probe::File g(ohne.pdf);
    EXPECT_EQ(probe::count(probe::run("pdfimages -list '" + g.path() + "' 2>/dev/null"), " image "),
              0u);
    // The watermark must not disturb the letter: the extracted text is identical with and without
    // it. Data that is not an image is rejected with an exception.
    EXPECT_EQ(text(ohne.pdf), text(mit.pdf));
    EXPECT_THROW(brief("rechnung", bestaetigung(), vermieter(), "kein Bild"), std::exception);
}

}  // namespace
