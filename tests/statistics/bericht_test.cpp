// The statistics report read back with pdftotext and pdfinfo: frame, key figures, purchase
// lines, charts, house sections, the list of all stays and the route's answers.
#include <gtest/gtest.h>

#include "statistics/auswahl.hpp"
#include "statistics/bericht.hpp"
#include "tests/lib/pdf/pdf_probe.hpp"
#include "tests/statistics/umgebung.hpp"

using namespace stattest;

namespace {

// Text of the report with runs of white space as one blank.
std::string text(const std::string& pdf, int seite = 0) {
    // Page 0 means the whole document; single pages count from 1. The function shares its name
    // with the namespace text, yet text::Date further down still resolves, because a name before
    // "::" is looked up among namespaces and types only.
    return probe::flat(probe::text(pdf, seite));
}

// Each test starts from emptied data with two houses and one guest. The second house name holds
// "<", ">" and "&", so each place that prints it also shows that such signs reach the PDF
// literally.
struct Bericht : ::testing::Test {
    int64_t villa = 0, kate = 0, g = 0;
    void SetUp() override {
        leeren();
        villa = haus("Villa Seeblick", "#112233");
        kate = haus("Kate <Nord> & Süd", "#445566");
        g = gast("Anna Schulz");
    }
    // Stores a stay whose cost is the given amount exactly: the meter runs from 0 to that number
    // at 1 euro per kWh, and there are no water readings. Without a guest name the shared guest is
    // used, otherwise a guest of that name is created. A null advance means that none is stored.
    int64_t stay(int64_t hid, const std::string& an, const std::string& ab, double kosten_strom,
                 sql::Value anzahlung = nullptr, const std::string& gast_name = "") {
        Aufenthalt a;
        a.hid = hid;
        a.gid = gast_name.empty() ? g : gast(gast_name);
        a.an = an;
        a.ab = ab;
        a.strom_start = 0.0;
        a.strom_ende = kosten_strom;  // 1 kWh costs 1 euro
        a.strom_preis = 1.0;
        a.wasser_start = nullptr;
        a.wasser_ende = nullptr;
        a.anzahlung = anzahlung;
        return buchung(a);
    }
    // Goes from the settings through the selection to the PDF, with an empty year for all years.
    // The selection stays in a local variable because the report reads its statistics through a
    // pointer.
    static std::string bericht(const std::string& jahr = "") {
        const nk_statistik::Auswahl a = nk_statistik::auswahl(jahr, kern::get_settings());
        return nk_statistik::pdf(a.zeilen, &a.st, kern::get_settings()["vermieter_name"], jahr);
    }
};

// Calls the report directly with no rows and no statistics, so a null pointer is a valid argument
// here. A year that is not a number, such as "20x4", is left out of the title and is not printed
// as typed.
TEST_F(Bericht, OhneZeilenTitelUndEinSatz) {
    for (const auto& [jahr, titel] : std::vector<std::pair<std::string, std::string>>{
             {"", "Nebenkosten-Statistik – Strom & Wasser Noch keine"},
             {"2024", "Nebenkosten-Statistik – Strom & Wasser 2024 Noch keine"},
             {"20x4", "Nebenkosten-Statistik – Strom & Wasser Noch keine"}}) {
        const std::string pdf = nk_statistik::pdf({}, nullptr, "", jahr);
        EXPECT_EQ(probe::pages(pdf), 1);
        const std::string t = text(pdf);
        EXPECT_TRUE(enthaelt(t, titel)) << t;
        EXPECT_TRUE(enthaelt(t, "Noch keine Nebenkostenabrechnungen mit Zählerständen vorhanden."));
        EXPECT_TRUE(enthaelt(t, "Erstellt am 15.06.2025"));
        EXPECT_TRUE(enthaelt(t, "Nebenkosten-Statistik · Seite 1"));
        EXPECT_FALSE(enthaelt(t, "Beide Häuser"));
    }
}

TEST_F(Bericht, KopfzeileKennzahlenUndEinkauf) {
    einstellung("vermieter_name", "Tom & <Jerry>");
    stay(villa, "2024-03-01", "2024-03-05", 40.0, 100.0);
    stay(kate, "2024-04-01", "2024-04-03", 30.0, 10.0);
    // The wording of this note makes the Kate stay count as one from the Excel list, which is why
    // the header line below names one stay from each source.
    kern::ex(
        "UPDATE bookings SET notizen='Nebenkostenabrechnung Nr. 4 aus Excel: 30,00 €' WHERE "
        "house_id=?",
        {kate});
    const std::string ohne_preise = text(bericht());
    EXPECT_TRUE(enthaelt(ohne_preise,
                         "Tom & <Jerry> · Abrechnungen 01.03.2024 – 03.04.2024 · 1 aus der "
                         "Excel-Liste (Dropbox), 1 aus dem Programm"))
        << ohne_preise;
    EXPECT_TRUE(enthaelt(ohne_preise, "400,00 € reichen für"));
    EXPECT_TRUE(enthaelt(ohne_preise, "Kate <Nord> & Süd"));
    EXPECT_TRUE(enthaelt(ohne_preise, "Beide Häuser"));
    EXPECT_FALSE(enthaelt(ohne_preise, "↳"));
    // one house with prices: its line only, none for the total
    kern::ex("UPDATE houses SET strom_einkauf=0.25 WHERE id=?", {villa});
    const std::string eins = text(bericht());
    EXPECT_EQ(anzahl(eins, "↳ tatsächliche Kosten"), 1u);
    // 40 kWh bought at 0.25 cost 10 euros against 40 charged, so 30 remain, and over 4 nights that
    // is 7.50 a day.
    EXPECT_TRUE(
        enthaelt(eins, "Überschuss 30,00 € (Strom 30,00 €, Wasser 0,00 €) · Ø 7,50 € je Tag"))
        << eins;
    // A price of 0 is still a price. Now both houses have one, so the total gets its line too: two
    // houses and the total make three.
    kern::ex("UPDATE houses SET wasser_einkauf=0 WHERE id=?", {kate});
    EXPECT_EQ(anzahl(text(bericht()), "↳ tatsächliche Kosten"), 3u);
}

// In this mode the balance is the advance less the cost, for example 100 - 87.50 = +12.50 for the
// first stay. That stay begins in 2023 but belongs to the 2024 report because its departure
// decides the year.
TEST_F(Bericht, HaeuserSeitenUndAlleAbrechnungen) {
    einstellung("anzahlung_modus", "nebenkosten");
    stay(villa, "2023-12-28", "2024-01-04", 87.5, 100.0, "Ben & <Co>");  // +12,50
    stay(villa, "2024-02-01", "2024-02-05", 27.2, 20.0, "Carla");        // −7,20
    stay(villa, "2024-03-01", "2024-03-05", 22.8, 0.0, "Dora");          // −22,80
    stay(kate, "2024-05-01", "2024-05-03", 10.0, 10.0, "Emil");          // 0
    const std::string pdf = bericht("2024");
    std::vector<std::string> seiten;
    for (int i = 1; i <= probe::pages(pdf); ++i) seiten.push_back(text(pdf, i));
    // The pages below are addressed from the end: the list is last, and the two house pages stand
    // before it. Fewer than four pages would make those indexes wrap around, so the test stops
    // here.
    ASSERT_GE(seiten.size(), 4u);
    EXPECT_TRUE(enthaelt(seiten[0], "Nebenkosten-Statistik – Strom & Wasser 2024"));
    // the charts with their months and legends before the house sections
    const std::string vorne = seiten[0] + seiten[seiten.size() - 4];
    for (const char* m :
         {"Jan", "Feb", "Mär", "Dez", "Ø Stromverbrauch je Tag (kWh) nach Anreisemonat",
          "Ø Wasserverbrauch je Tag (Liter) nach Anreisemonat"})
        EXPECT_TRUE(enthaelt(vorne, m)) << m;
    EXPECT_GE(anzahl(vorne, "Villa Seeblick"), 4u);  // two tables and two legends
    // a page per house, each beginning with its name, then the list
    const std::string& s2 = seiten[seiten.size() - 3];
    const std::string& s3 = seiten[seiten.size() - 2];
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // page begins with the house name.
    EXPECT_EQ(s2.rfind("Villa Seeblick Nach Jahr (Abreise)", 0), 0u) << s2;
    EXPECT_EQ(s3.rfind("Kate <Nord> & Süd Nach Jahr (Abreise)", 0), 0u) << s3;
    // Two of the three Villa stays end in an additional payment: 7.20 + 22.80 = 30.00.
    EXPECT_TRUE(enthaelt(s2, "30,00 € (2×)")) << s2;
    // The nightly costs are 12.50, 6.80 and 5.70, and with three values the p90 figure is the
    // highest.
    EXPECT_TRUE(enthaelt(
        s2, "* 90 % der Gäste lagen darunter (12,50 € je Tag). Vorauszahlung derzeit 400,00 €."))
        << s2;
    for (const char* t :
         {"7 Tage", "14 Tage", "21 Tage", "28 Tage", "42 Tage",
          "Höchster Verbrauch (je Gast und Tag)", "Niedrigster Verbrauch (je Gast und Tag)",
          "Ben & <Co>", "28.12.23–04.01.24 · 2 Pers."})
        EXPECT_TRUE(enthaelt(s2, t)) << t;
    const std::string liste = seiten.back();
    EXPECT_EQ(liste.rfind("Alle Abrechnungen Haus Gast Zeitraum Quelle", 0), 0u) << liste;
    // The list shows a short form of the house name, with "Seeblick" standing for "Villa
    // Seeblick".
    EXPECT_FALSE(enthaelt(liste, "Villa"));
    EXPECT_TRUE(enthaelt(liste, "Seeblick"));
    // newest first, balances with their signs
    const size_t emil = liste.find("Emil"), dora = liste.find("Dora");
    const size_t carla = liste.find("Carla"), ben = liste.find("Ben & <Co>");
    // A name that is not found has the largest possible position. The rising order together with
    // the check on the last name therefore proves that all four are present.
    EXPECT_LT(emil, dora);
    EXPECT_LT(dora, carla);
    EXPECT_LT(carla, ben);
    EXPECT_NE(ben, std::string::npos);
    EXPECT_TRUE(enthaelt(liste, "+12,50 €"));
    EXPECT_TRUE(enthaelt(liste, "−7,20 €"));
    EXPECT_TRUE(enthaelt(liste, "−22,80 €"));
    EXPECT_TRUE(enthaelt(liste, "10,00 € 0,00 €"));
    EXPECT_TRUE(enthaelt(
        liste, "Saldo: + = Rückzahlung an den Gast, − = Nachzahlung. Tage = Übernachtungen."));
    // without advance mode every balance is an additional payment
    einstellung("anzahlung_modus", "kaution");
    // Now the advance is not set against the costs, so the full 87.50 and 10.00 are owed although
    // both guests have paid one.
    const std::string kaution = text(bericht("2024"));
    EXPECT_FALSE(enthaelt(kaution, "+12,50 €"));
    EXPECT_TRUE(enthaelt(kaution, "−87,50 €"));
    EXPECT_TRUE(enthaelt(kaution, "−10,00 €"));
}

// Stays of three nights begin every five days, so none overlap, and 120 of them make the list long
// enough to break over several pages.
TEST_F(Bericht, LangeListeWiederholtIhrenKopf) {
    for (int i = 0; i < 120; ++i) {
        const text::Date an = text::Date{2022, 1, 1}.plus_days(i * 5);
        stay(villa, an.iso(), an.plus_days(3).iso(), 10.0 + i);
    }
    const std::string pdf = bericht();
    const int seiten = probe::pages(pdf);
    // Stays 0 until a page beginning with the list's heading is found, which also ends the loop.
    // The chart and house pages come before it and vary in number.
    int erste = 0;
    for (int s = 1; s <= seiten && !erste; ++s)
        if (text(pdf, s).rfind("Alle Abrechnungen", 0) == 0) erste = s;
    ASSERT_GT(erste, 0);
    // A difference of two means that the list covers at least three pages, so the repeated head is
    // tested on a middle page as well.
    EXPECT_GE(seiten - erste, 2);
    for (int s = erste; s <= seiten; ++s) {
        const std::string t = text(pdf, s);
        for (const char* kopf :
             {"Haus", "Gast", "Zeitraum", "Quelle", "Tage", "Pers.", "kWh", "m³", "Strom", "Wasser",
              "Gesamt", "€/Tag", "€/Gast/Tag", "Vorauszahlung", "Saldo"})
            EXPECT_TRUE(enthaelt(t, kopf)) << s << " " << kopf;
        EXPECT_TRUE(enthaelt(t, "Nebenkosten-Statistik · Seite " + std::to_string(s)));
    }
    EXPECT_TRUE(enthaelt(text(pdf, seiten), "Saldo: + = Rückzahlung"));
}

TEST_F(Bericht, Route) {
    stay(villa, "2024-03-01", "2024-03-05", 40.0);
    struct Fall {
        std::string abfrage, datei;
        bool anhang;
    };
    // A numeric year goes into the file name, even one without data; otherwise today's date of the
    // test environment is used. Only download=1 asks the browser to save the file, while 0 or no
    // value shows it inline.
    for (const auto& f :
         std::vector<Fall>{{"", "Nebenkosten-Statistik_2025-06-15.pdf", false},
                           {"?jahr=2024&download=1", "Nebenkosten-Statistik_2024.pdf", true},
                           {"?jahr=Wort&download=0", "Nebenkosten-Statistik_2025-06-15.pdf", false},
                           {"?jahr=2030", "Nebenkosten-Statistik_2030.pdf", false}}) {
        Browser br;
        const auto r = br.get("/statistik/nebenkosten.pdf" + f.abfrage);
        ASSERT_EQ(r.status, 200) << f.abfrage;
        EXPECT_EQ(r.get_header_value("Content-Type"), "application/pdf");
        const std::string cd = r.get_header_value("Content-Disposition");
        EXPECT_EQ(cd.rfind(f.anhang ? "attachment" : "inline", 0), 0u) << cd;
        EXPECT_TRUE(enthaelt(cd, f.datei)) << cd;
        EXPECT_EQ(probe::info(r.body)["Title"], "Nebenkosten-Statistik");
    }
    Browser br;
    EXPECT_TRUE(enthaelt(text(br.get("/statistik/nebenkosten.pdf?jahr=2030").body),
                         "Nebenkosten-Statistik – Strom & Wasser 2030 Noch keine"));
}

}  // namespace
