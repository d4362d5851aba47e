// The cash-book report through HTTP, read back with pdftotext and pdfinfo.
#include <gtest/gtest.h>

#include "core/datenbank.hpp"
#include "tests/cashbook/umgebung.hpp"
#include "tests/hilfe/uhr.hpp"
#include "tests/lib/pdf/pdf_probe.hpp"
#include "tests/payments/hilfe.hpp"

using kassentest::Browser;
using kassentest::eintrag;

namespace {

// `art` and `anhang` hold the content type and disposition headers, `pdf` the raw bytes. `text` is
// the flattened text for phrases that may run over line ends; `zeilen` keeps the rows apart, so a
// check can tell which values stand side by side.
struct Bericht {
    int status = 0;
    std::string art, anhang, pdf, text;
    std::string zeilen;  // the page layout, one table row a line, blanks collapsed
};

Bericht holen(const std::string& anfrage) {
    Browser b;
    const auto r = b.get("/kasse/bericht.pdf" + anfrage);
    Bericht x{r.status,
              r.get_header_value("Content-Type"),
              r.get_header_value("Content-Disposition"),
              r.body,
              "",
              ""};
    // Only a successful answer is read as a PDF; otherwise both text fields stay empty and the
    // caller's check of the status fails first.
    if (r.status == 200) {
        x.text = probe::flat(probe::text(r.body));
        std::string z;
        // Drops blanks at the start of a line and after another blank, then the one left before a
        // line end: "  Miete   30,00 € \n" becomes "Miete 30,00 €\n".
        for (const char c : probe::text(r.body, 0, true)) {
            if (c == ' ' && (z.empty() || z.back() == ' ' || z.back() == '\n')) continue;
            if (c == '\n' && !z.empty() && z.back() == ' ') z.pop_back();
            z += c;
        }
        // The leading line break lets a check written as "\n…\n" match the first row as well.
        x.zeilen = "\n" + z;
    }
    return x;
}

bool hat(const std::string& s, const std::string& t) {
    return s.find(t) != std::string::npos;
}

// Today 10.04.2025; the landlord is "Ada & Co".
void vorbereiten() {
    // The pinned day decides which month or year the report falls back to, and it appears in the
    // subtitle. House 2 must already exist, since the update only renames it.
    kassentest::leeren();
    testhilfe::heute_setzen(2025, 4, 10);
    kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('vermieter_name','Ada & Co')");
    kern::ex("UPDATE houses SET name='Haus 2' WHERE id=2");
}

}  // namespace

TEST(Bericht, LeererMonat) {
    vorbereiten();
    const Bericht b = holen("?monat=2025-03");
    ASSERT_EQ(b.status, 200);
    EXPECT_EQ(b.art, "application/pdf");
    EXPECT_EQ(b.anhang.rfind("inline;", 0), 0u) << b.anhang;
    // The header carries the name twice: once in plain ASCII, with "ä" turned into "a", and once
    // in UTF-8 for clients that read the extended form.
    EXPECT_TRUE(hat(b.anhang, "filename=\"Kassenbuch_Marz_2025.pdf\"")) << b.anhang;
    // the client may hand the header over percent-decoded
    EXPECT_TRUE(hat(b.anhang, "filename*=UTF-8''Kassenbuch_M%C3%A4rz_2025.pdf") ||
                hat(b.anhang, "filename*=UTF-8''Kassenbuch_März_2025.pdf"))
        << b.anhang;
    EXPECT_EQ(probe::info(b.pdf)["Title"], "Kassenbuch März 2025");
    EXPECT_EQ(probe::pages(b.pdf), 1);
    EXPECT_TRUE(hat(b.text, "Kassenbuch März 2025 Alle Häuser · Ada & Co · erstellt am 10.04.2025"))
        << b.text;
    EXPECT_TRUE(hat(b.text, "Einnahmen 0,00 € Ausgaben −0,00 € Ergebnis (Überschuss) 0,00 €"))
        << b.text;
    // A single month gets no monthly overview, and without entries there is no table of payment
    // methods either.
    EXPECT_FALSE(hat(b.text, "Monatsübersicht"));
    EXPECT_FALSE(hat(b.text, "Nach Zahlweg"));
    EXPECT_TRUE(hat(b.text, "Einnahmen – Einzelposten keine Ausgaben – Einzelposten keine"));
    EXPECT_EQ(probe::count(b.text, "keine"), 2u);
    EXPECT_TRUE(hat(b.text, "Kassenbuch März 2025 · Seite 1"));

    // the category table: its header, one empty row, then its totals row
    const auto w = probe::words(b.pdf);
    // Positions count downwards from the top of the page. `kopf` is the bottom edge of the heading
    // and `summe` the top edge of the first "Summe" after it. The gap must exceed 31.5 points,
    // which wouldn't be reached if the empty row were left out.
    double kopf = 0, summe = 0;
    for (const auto& x : w) {
        if (x.text == "Gegenüberstellung") kopf = x.y1;
        if (x.text == "Summe" && summe == 0 && kopf > 0) summe = x.y0;
    }
    ASSERT_GT(kopf, 0);
    EXPECT_GT(summe - kopf, 3 * 10.5) << "header row, an empty row, then the totals";
    // the footer ends 15 mm from the right edge, its baseline 9 mm above the bottom
    const auto& letztes = w.back();
    EXPECT_EQ(letztes.text, "1");
    // The page is A4 in points, and 72 / 25.4 converts millimetres: 15 mm are about 42.5 points,
    // so the text ends near 552.8. The baseline belongs near 816.4; `y1` is the bottom edge of the
    // word's box and not the baseline itself, which the wider tolerance allows for.
    EXPECT_NEAR(letztes.x1, 595.28 - 15 * 72 / 25.4, 1.0);
    EXPECT_NEAR(letztes.y1, 841.89 - 9 * 72 / 25.4, 2.5);
}

// The expense belongs to house 1 and must not reach the report for house 2: neither its category
// nor its 30 may show, so February closes with 100.
TEST(Bericht, JahrFuerEinHausZumHerunterladen) {
    vorbereiten();
    eintrag("2025-02-03", "einnahme", 100, "Miete", 2);
    eintrag("2025-02-04", "ausgabe", 30, "Strom", 1);
    const Bericht b = holen("?jahr=2025&haus=2&download=1");
    ASSERT_EQ(b.status, 200);
    EXPECT_EQ(b.anhang.rfind("attachment;", 0), 0u) << b.anhang;
    EXPECT_TRUE(hat(b.anhang, "Kassenbuch_2025_Haus_2.pdf")) << b.anhang;
    EXPECT_TRUE(hat(b.text, "Kassenbuch 2025 Haus 2 · Ada & Co")) << b.text;
    // Months without entries are listed with zeros, so the table runs from January to December.
    EXPECT_TRUE(hat(b.text,
                    "Monatsübersicht Monat Einnahmen Ausgaben Ergebnis Januar 0,00 € 0,00 € 0,00 € "
                    "Februar 100,00 € 0,00 € 100,00 € März"))
        << b.text;
    EXPECT_TRUE(hat(b.zeilen, "\nDezember 0,00 € 0,00 € 0,00 €\nSumme 100,00 € 0,00 € 100,00 €\n"))
        << b.zeilen;
    EXPECT_FALSE(hat(b.text, "Strom"));

    struct Fall {
        std::string anfrage, titel, anhang;
    };
    // A year wins over a month given with it. A month or year that isn't valid falls back to the
    // pinned one, as "2025-13" and "2025-3" both give April 2025. The blank at the end of a title
    // makes sure that nothing is attached to the year, and `download=0` still shows the file
    // inline.
    for (const Fall& f : std::vector<Fall>{
             {"?jahr=2024&monat=2025-03", "Kassenbuch 2024 ", "Kassenbuch_2024.pdf"},
             {"?monat=2025-13", "Kassenbuch April 2025 ", "Kassenbuch_April_2025.pdf"},
             {"?monat=2025-3&download=0", "Kassenbuch April 2025 ", "Kassenbuch_April_2025.pdf"},
             {"?jahr=0", "Kassenbuch 2025 ", "Kassenbuch_2025.pdf"},
             {"?jahr=12345", "Kassenbuch 2025 ", "Kassenbuch_2025.pdf"},
             {"?jahr=2025&haus=99", "Kassenbuch 2025 Alle Häuser", "Kassenbuch_2025.pdf"},
             {"?monat=2025-02&haus=x", "Kassenbuch Februar 2025 Alle Häuser",
              "Kassenbuch_Februar_2025.pdf"},
         }) {
        SCOPED_TRACE(f.anfrage);
        const Bericht x = holen(f.anfrage);
        ASSERT_EQ(x.status, 200);
        EXPECT_EQ(x.text.rfind(f.titel, 0), 0u) << x.text.substr(0, 80);
        EXPECT_TRUE(hat(x.anhang, "inline;") && hat(x.anhang, f.anhang)) << x.anhang;
    }
    // With an unknown house both lists are empty, although the year has two entries, while
    // `haus=0` below lists the entry of house 1.
    const Bericht leer = holen("?jahr=2025&haus=99");
    EXPECT_EQ(probe::count(leer.text, "keine"), 2u);
    EXPECT_TRUE(hat(holen("?jahr=2025&monat=2025-03").text, "Monatsübersicht"));
    EXPECT_TRUE(hat(holen("?monat=2025-02&haus=0").text, "Strom"));
}

TEST(Bericht, ZahlenZeichenUndBuchungszeilen) {
    // The setting changes only the name under which the deposit is listed; the sums and rows must
    // be the same in both rounds.
    for (const bool nk : {true, false}) {
        SCOPED_TRACE(nk ? "Nebenkosten" : "Kaution");
        vorbereiten();
        kern::ex("UPDATE settings SET value=? WHERE key='anzahlung_modus'",
                 {nk ? "nebenkosten" : "kaution"});
        // The deposit was paid on 2 March and counts as income of that month without an entry of
        // its own: 40 + 30 + 30 = 100, and 100 − 112.50 leaves −12.50.
        zahlungstest::buchung_anlegen({{"anreise", "2025-03-20"},
                                       {"abreise", "2025-03-24"},
                                       {"anzahlung", 40.0},
                                       {"anzahlung_bezahlt", "2025-03-02"}});
        eintrag("2025-03-03", "einnahme", 30, "Miete", 1, "DKB", "Ferien");
        // An entry without a house is shown as "beide" in the house column.
        eintrag("2025-03-04", "einnahme", 30, "Zinsen", nullptr, "DKB", "Bank");
        eintrag("2025-03-05", "ausgabe", 112.5, "Haus & Hof <neu>", nullptr, "Bar", "a<b>c & d");
        // Only the path is set, with no file behind it: the report's "ja" depends on the entry
        // alone.
        kern::ex("UPDATE kasse SET beleg='2025-03/00003_x.pdf' WHERE text='a<b>c & d'");
        const Bericht b = holen("?monat=2025-03");
        ASSERT_EQ(b.status, 200);
        EXPECT_TRUE(
            hat(b.text, "Einnahmen 100,00 € Ausgaben −112,50 € Ergebnis (Fehlbetrag) −12,50 €"))
            << b.text;
        // three income categories beside one expense category
        EXPECT_TRUE(hat(b.text, nk ? "Nebenkosten-Vorauszahlung" : "Anzahlung"));
        EXPECT_TRUE(hat(b.text, "Haus & Hof <neu> 112,50 €")) << b.text;
        EXPECT_TRUE(hat(b.text, "Summe 100,00 € Summe 112,50 €")) << b.text;
        // the payment methods: a negative balance with the minus sign
        EXPECT_TRUE(hat(b.text, "Bar 0,00 € 112,50 € −112,50 €")) << b.text;
        // All three incomes share one payment method, so the deposit from the booking has to be
        // added to the two entries here.
        EXPECT_TRUE(hat(b.text, "DKB 100,00 € 0,00 € 100,00 €")) << b.text;
        // Negative amounts use the typographic minus sign; an ASCII hyphen would mean that some
        // place formats its numbers differently.
        EXPECT_FALSE(hat(b.text, "-112,50"));
        EXPECT_TRUE(hat(b.zeilen, "Jansen (aus Buchung) Möwe DKB 40,00 €\n")) << b.zeilen;
        EXPECT_TRUE(hat(b.zeilen, "\n04.03.2025 Zinsen Bank beide DKB 30,00 €\n")) << b.zeilen;
        // Category and text contain "&" and angle brackets and must be printed as typed, neither
        // taken for markup nor shown in escaped form.
        EXPECT_TRUE(
            hat(b.zeilen, "\n05.03.2025 Haus & Hof <neu> a<b>c & d beide Bar ja 112,50 €\n"))
            << b.zeilen;
        // three income categories, the expense side empty in rows 2 and 3
        EXPECT_TRUE(
            hat(b.zeilen, "\nMiete 30,00 €\nZinsen 30,00 €\nSumme 100,00 € Summe 112,50 €\n"))
            << b.zeilen;
        EXPECT_FALSE(hat(b.text, "&amp;") || hat(b.text, "&lt;"));
    }
}

TEST(Bericht, AchtzigPostenAufZweiSeiten) {
    vorbereiten();
    // The remainder keeps the day between 1 and 28: i = 27 gives the 28th, i = 28 the 1st again,
    // so each date is valid.
    for (int i = 0; i < 80; ++i) {
        char d[16];
        std::snprintf(d, sizeof d, "2025-03-%02d", 1 + i % 28);
        eintrag(d, "ausgabe", 10 + i, "Reparatur/Wartung", 1, "Privat",
                "Posten " + std::to_string(i));
    }
    Browser br;
    const auto r = br.get("/kasse/bericht.pdf?monat=2025-03");
    ASSERT_EQ(r.status, 200);
    ASSERT_GE(probe::pages(r.body), 2);
    const std::string s2 = probe::flat(probe::text(r.body, 2));
    // The column headings must be repeated on the second page, or its rows couldn't be read on
    // their own.
    EXPECT_TRUE(hat(s2, "Datum Kategorie Beschreibung Haus Zahlweg Beleg Betrag")) << s2;
    EXPECT_TRUE(hat(s2, "Kassenbuch März 2025 · Seite 2"));
    // no date broken over two lines: every date stands whole in one word
    static const text::Regex datum("^\\d\\d\\.\\d\\d\\.\\d{4}$");
    static const text::Regex anfang("^\\d\\d\\.\\d");
    // Each word is either a whole date, which is counted, or must not begin like one, since that
    // would be the first half of a broken date. Amounts such as "10,00" have a comma after the
    // digits and don't match.
    size_t ganze = 0;
    for (const auto& w : probe::words(r.body)) {
        if (datum.fullmatch(w.text))
            ++ganze;
        else
            EXPECT_FALSE(anfang.match(w.text)) << w.text;
    }
    EXPECT_EQ(ganze, 80u + 1);  // and the date of the subtitle
}
