/*
 * Pins the price lines of a booking and their totals. The tests build a booking value, run
 * zeilen_berechnen through rechnen and compare the lines, often as one compact text of category,
 * quantity, price and sum; texts and VAT rates, which that form leaves out, are checked apart. The
 * order of the lines is part of the expectation, as the checks address them by index. Discounts
 * and the percentage tax are worked out from other lines, so a change to one price moves several
 * expected sums.
 */
#include <gtest/gtest.h>

#include "core/fehler.hpp"
#include "pricing/preise.hpp"
#include "tests/pricing/hilfe.hpp"

using namespace preise;
using preistest::einstellungen;

namespace {

// Persons go in as int and the price as double, which shows in the output: 28 for a quantity,
// 100.0 for a price. Fees, flat rates and readings are left unset; a test adds what it needs.
Buchungswerte buchung(const char* an, const char* ab, int erw, int kinder, double preis_nacht) {
    Buchungswerte b;
    b.id = 1;
    b.anreise = an;
    b.abreise = ab;
    b.erwachsene = Zahl(erw);
    b.kinder = Zahl(kinder);
    b.preis_nacht = Zahl(preis_nacht);
    return b;
}

// Without a quantity a position counts once, as the fixed discount of 500 shows with 1x-500.0.
Position pos(const char* typ, const char* text, std::optional<Zahl> menge,
             std::optional<Zahl> preis) {
    return {typ, text, menge, preis};
}

Preiszeilen rechnen(const Buchungswerte& b, const kern::Einstellungen& s,
                    const std::vector<Position>& p = {}, const char* art = "angebot") {
    // The kind matters for the utility lines: the last test gets them with rechnung and not with
    // angebot, the default here.
    return zeilen_berechnen(b, "Düne", s, p, {}, art, "de");
}

// "kat menge×preis=summe" per line, for compact comparisons.
std::string kurz(const Preiszeilen& l) {
    std::string s;
    // Each line must have its sum by now, as it is dereferenced without a check.
    for (const auto& z : l)
        s += z.kat + " " + zahl_json(z.menge).dump() + "x" + zahl_json(z.preis).dump() + "=" +
             zahl_json(*z.summe).dump() + "; ";
    return s;
}

}  // namespace

TEST(Preiszeilen, AufenthaltZusatzpersonenRabattUndProzentKurtaxe) {
    const auto s = einstellungen();
    // Seven nights for four adults, two of them included in the price: 2 × 7 = 14 extra
    // person-days at 17 make 238. The tax is 7 % of 700 + 238 = 938, so 65.66.
    Buchungswerte b = buchung("2024-03-04", "2024-03-11", 4, 0, 100.0);
    const Preiszeilen l = rechnen(b, s);
    json erwartet = json::parse(R"j([
      {"text":"Übernachtung Düne, 04.03.2024 – 11.03.2024","menge":7,"einheit":"Tage","preis":100.0,
       "mwst":7.0,"kat":"uebernachtung","summe":700.0},
      {"text":"Zuschlag weitere Person über 16 Jahre (2 Pers.)","menge":14,"einheit":"Pers./Tag",
       "preis":17.0,"mwst":7.0,"kat":"zusatzperson","summe":238.0,"menge_text":"2 Pers. × 7 Tage"},
      {"text":"Kurtaxe 7 % auf den Übernachtungspreis (4 Personen × 7 Tage)","menge":7,"einheit":"Tage",
       "preis":0,"mwst":0.0,"kat":"steuer","summe":65.66}])j");
    // The unit price is the rounded tax divided by the nights and is not rounded itself. Doing the
    // same division here makes the dumped digits match.
    erwartet[2]["preis"] = 65.66 / 7;
    EXPECT_EQ(to_json(l).dump(), erwartet.dump());

    // A 10 % discount on stay and extra adults, with cleaning and a fixed tourist tax.
    b.endreinigung = Zahl(60.0);
    b.kurtaxe = Zahl(1.5);
    // The discount is 10 % of 938, so 93.8; cleaning and the fixed tax of 4 × 7 × 1.5 = 42 stay
    // out of its base. The percentage tax is then 7 % of 938 - 93.8 = 844.2, rounded to 59.09.
    const Preiszeilen r = rechnen(b, s, {pos("rabatt_prozent", "", Zahl(1.0), Zahl(10.0))});
    EXPECT_EQ(kurz(r),
              "uebernachtung 7x100.0=700.0; zusatzperson 14x17.0=238.0; reinigung 1x60.0=60.0; "
              "kurtaxe 28x1.5=42.0; rabatt 1x-93.8=-93.8; steuer 7x" +
                  json(59.09 / 7).dump() + "=59.09; ");
    EXPECT_EQ(r[4].text, "Rabatt (10 % auf Übernachtung und Zusatzperson)");
    EXPECT_EQ(to_json(r[4]).dump().find(R"j("rabatt_auf_ueb":true,"rabatt_prozent":10.0)j") !=
                  std::string::npos,
              true);
    EXPECT_EQ(r[5].text,
              "Kurtaxe 7 % auf den Übernachtungspreis (4 Personen × 7 Tage, abzgl. 10 % Rabatt)");
    EXPECT_DOUBLE_EQ(totals(r).brutto, 700 + 238 + 60 + 42 - 93.8 + 59.09);

    // Two discounts of 10 % each come from the same base; the tax sees 20 %.
    const Preiszeilen zwei = rechnen(buchung("2024-03-04", "2024-03-11", 2, 0, 100.0), s,
                                     {pos("rabatt_prozent", "Stammgast", Zahl(1.0), Zahl(10.0)),
                                      pos("rabatt_prozent", "", Zahl(1.0), Zahl(7.5))});
    EXPECT_EQ(zwei[1].text, "Stammgast (10 % auf die Übernachtung)");
    EXPECT_EQ(zwei[2].text, "Rabatt (7,5 % auf die Übernachtung)");
    // The second discount is 7.5 % of 700, not of the 630 left after the first, which would give
    // 47.25. The tax is 7 % of 700 - 122.5 = 577.5, which is 40.425 and expected as 40.42.
    EXPECT_EQ(kurz(zwei),
              "uebernachtung 7x100.0=700.0; rabatt 1x-70.0=-70.0; rabatt 1x-52.5=-52.5; steuer 7x" +
                  json(40.42 / 7).dump() + "=40.42; ");
    EXPECT_NE(zwei[3].text.find(", abzgl. 17,5 % Rabatt)"), std::string::npos) << zwei[3].text;
}

TEST(Preiszeilen, Sonderfaelle) {
    struct Fall {
        const char* name;
        Buchungswerte b;
        kern::Einstellungen s;
        std::vector<Position> p;
        std::string erwartet;
    };
    // With all three prices set, the flat 900 wins and the two extra adults cost nothing. The tax
    // line still counts nights: 63.0 over 7 is 9.0 each.
    Buchungswerte pauschal = buchung("2024-03-04", "2024-03-11", 4, 0, 100.0);
    pauschal.pauschale = Zahl(900.0);
    pauschal.tagespauschale = Zahl(50.0);
    // The day rate of 50 replaces the night price of 100, but the third adult still pays: 30 × 50
    // + 30 × 17 = 2010, and 7 % of that is 140.7.
    Buchungswerte lang = buchung("2024-01-01", "2024-01-31", 3, 0, 100.0);
    lang.tagespauschale = Zahl(50.0);
    // Arrival equals departure. Cleaning is still charged, the per-day lines have quantity 0, and
    // there is no percentage tax line, whose unit price would need a division by 0 nights.
    Buchungswerte null = buchung("2024-03-04", "2024-03-04", 2, 1, 100.0);
    null.endreinigung = Zahl(50.0);
    null.kurtaxe = Zahl(2.0);
    // One adult and three children against two included persons leaves two children to pay, 14 × 5
    // = 70. Without preismodell the same children are free, and with personen_inklusive at 0
    // nobody is charged extra.
    Buchungswerte kinder = buchung("2024-03-04", "2024-03-11", 1, 3, 100.0);
    kinder.preismodell = true;
    Buchungswerte ein_kind = kinder;
    ein_kind.kinder = Zahl(2);
    Buchungswerte kinder_ohne_modell = kinder;
    kinder_ohne_modell.preismodell = false;
    // Three nights divide unevenly: a tax of 10 on 100 gives the unit price 10.0 / 3, kept in
    // full, while the sum stays 10.0. The fixed discount of 500 on the same booking is not capped
    // at 100; with nothing left to tax, the tax line drops out.
    Buchungswerte drei = buchung("2024-03-04", "2024-03-07", 1, 0, 0.0);
    drei.pauschale = Zahl(100.0);
    Buchungswerte reinigung = buchung("2024-03-04", "2024-03-06", 2, 0, 100.0);
    reinigung.endreinigung = Zahl(50.0);
    const auto kind5 = einstellungen({{"zuschlag_kind_tag", "5"}});
    const Fall faelle[] = {
        {"Pauschale schlägt Tagessatz und Zusatzpersonen",
         pauschal,
         einstellungen(),
         {},
         "uebernachtung 1x900.0=900.0; steuer 7x9.0=63.0; "},
        {"Tagessatz mit Zusatzperson je Tag",
         lang,
         einstellungen(),
         {},
         "uebernachtung 30x50.0=1500.0; zusatzperson 30x17.0=510.0; steuer 30x" +
             json(140.7 / 30).dump() + "=140.7; "},
        {"Null Nächte",
         null,
         einstellungen(),
         {},
         "uebernachtung 0x100.0=0.0; reinigung 1x50.0=50.0; kurtaxe 0x2.0=0.0; "},
        {"Kinder im Saisonmodell",
         kinder,
         kind5,
         {},
         "uebernachtung 7x100.0=700.0; zusatzperson 14x5.0=70.0; steuer 7x" +
             json(53.9 / 7).dump() + "=53.9; "},
        {"Kinder ohne Saisonmodell",
         kinder_ohne_modell,
         kind5,
         {},
         "uebernachtung 7x100.0=700.0; steuer 7x7.0=49.0; "},
        {"Ohne inklusive Personen",
         kinder,
         einstellungen({{"zuschlag_kind_tag", "5"}, {"personen_inklusive", "0"}}),
         {},
         "uebernachtung 7x100.0=700.0; steuer 7x7.0=49.0; "},
        {"Kurtaxe 10 über drei Nächte",
         drei,
         einstellungen({{"steuer_prozent", "10"}}),
         {},
         "uebernachtung 1x100.0=100.0; steuer 3x" + json(10.0 / 3).dump() + "=10.0; "},
        {"Fester Rabatt über der Basis",
         drei,
         einstellungen(),
         {pos("rabatt", "", std::nullopt, Zahl(-500.0))},
         "uebernachtung 1x100.0=100.0; rabatt 1x-500.0=-500.0; "},
        {"Rabatt mit Preis 0 und Zuschlag mit negativem Preis",
         reinigung,
         einstellungen({{"steuer_prozent", ""}}),
         {pos("rabatt", "", Zahl(2.0), Zahl(0.0)),
          pos("zuschlag", "Sauna", Zahl(1.0), Zahl(-20.0))},
         "uebernachtung 2x100.0=200.0; reinigung 1x50.0=50.0; zuschlag 2.0x0=0.0; zuschlag "
         "1.0x20.0=20.0; "},
    };
    for (const auto& f : faelle) EXPECT_EQ(kurz(rechnen(f.b, f.s, f.p)), f.erwartet) << f.name;

    const Preiszeilen k = rechnen(kinder, kind5);
    EXPECT_EQ(k[1].text, "Kinderpreis (2 Kinder bis 16 Jahre)");
    EXPECT_EQ(*k[1].menge_text, "2 Pers. × 7 Tage");
    EXPECT_EQ(rechnen(ein_kind, kind5)[1].text, "Kinderpreis (1 Kind bis 16 Jahre)");
    const Preiszeilen p = rechnen(pauschal, einstellungen());
    EXPECT_EQ(p[0].text, "Übernachtung Düne, 04.03.2024 – 11.03.2024 (Pauschalpreis)");
    EXPECT_EQ(p[0].einheit, "pauschal");
    EXPECT_EQ(rechnen(lang, einstellungen())[0].text,
              "Langzeitmiete Düne, 01.01.2024 – 31.01.2024 (Tagespauschale)");
    const Preiszeilen z = rechnen(reinigung, einstellungen({{"steuer_prozent", ""}}),
                                  {pos("rabatt", "", Zahl(2.0), Zahl(0.0))});
    // A discount with price 0 comes out in the category zuschlag, yet its text still reads Rabatt.
    EXPECT_EQ(z[2].text, "Rabatt");
    EXPECT_DOUBLE_EQ(z[2].mwst, 7.0);

    Buchungswerte schlecht = reinigung;
    // The departure must be a bare date; a time after it makes the calculation throw.
    schlecht.abreise = "2024-03-06T10:00";
    EXPECT_THROW(rechnen(schlecht, einstellungen()), Fehler);
    schlecht.abreise = "";
    EXPECT_THROW(rechnen(schlecht, einstellungen()), Fehler);
}

TEST(Preiszeilen, PersonenzuschlaegeInPositionen) {
    Buchungswerte b = buchung("2024-03-04", "2024-03-11", 2, 0, 100.0);
    b.endreinigung = Zahl(50.0);
    // The two person surcharges have the same type as the bread rolls and are told apart by their
    // text. They move up behind the stay and enter the bases of discount and tax; the other
    // positions keep their order after the cleaning line.
    const std::vector<Position> p = {
        pos("zuschlag", "Brötchen", Zahl(7.0), Zahl(5.0)),
        pos("zuschlag", "2 Zusatzpersonen", Zahl(0.0), Zahl(20.0)),
        pos("zuschlag", "2 zusätzliche Personen", Zahl(3.0), Zahl(10.0)),
        pos("rabatt_prozent", "", Zahl(1.0), Zahl(10.0)),
        pos("zuschlag", "", std::nullopt, Zahl(10.0))};
    const Preiszeilen l = rechnen(b, einstellungen({{"mwst_sonstige", "19"}}), p);
    ASSERT_EQ(l.size(), 8u);
    const char* texte[] = {
        "Übernachtung Düne, 04.03.2024 – 11.03.2024",
        "2 Zusatzpersonen",
        "2 zusätzliche Personen",
        "Endreinigung",
        "Brötchen",
        "Rabatt (10 % auf Übernachtung und Zusatzperson)",
        "Zusatzleistung",
        "Kurtaxe 7 % auf den Übernachtungspreis (2 Personen × 7 Tage, 2 Zusatzpersonen × 7 Tage, "
        "1 Zusatzperson × 3 Tage, abzgl. 10 % Rabatt)"};
    // In the tax text the surcharge with quantity 0 for two persons stands for the whole stay of 7
    // days, while its sum stays 0. The discount is 10 % of 730 = 73, and the tax 7 % of 657 =
    // 45.99.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(l[i].text, texte[i]);
    // rabatt_basis = 700 + person surcharges 0 + 30; the tax base adds the person lines too
    EXPECT_EQ(
        kurz(l),
        "uebernachtung 7x100.0=700.0; zuschlag 0.0x20.0=0.0; zuschlag 3.0x10.0=30.0; "
        "reinigung 1x50.0=50.0; zuschlag 7.0x5.0=35.0; rabatt 1x-73.0=-73.0; zuschlag 1x10.0=10.0; "
        "steuer 7x" +
            json(45.99 / 7).dump() + "=45.99; ");
    // Person surcharges and the discount follow the stay rate of 7; cleaning and the other extras
    // take mwst_sonstige, here 19. The tax line bears no VAT.
    const double mwst[] = {7, 7, 7, 19, 19, 7, 19, 0};
    for (size_t i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(l[i].mwst, mwst[i]) << i;
}

TEST(Preiszeilen, MwstEinstellungen) {
    Buchungswerte b = buchung("2024-03-04", "2024-03-06", 2, 0, 100.0);
    b.endreinigung = Zahl(50.0);
    b.kurtaxe = Zahl(1.0);
    // Switching VAT off beats a set mwst_sonstige of 19. A rate may be written with a comma, so
    // 19,5 is 19.5. The third line, the fixed tourist tax, is expected at 0.0 in each case.
    struct Fall {
        kern::Einstellungen s;
        double stay, reinigung;
    } faelle[] = {{einstellungen({{"mwst_ausweisen", ""}}), 0, 0},
                  {einstellungen({{"mwst_ausweisen", "0"}, {"mwst_sonstige", "19"}}), 0, 0},
                  {einstellungen({{"mwst_ausweisen", "<weg>"}, {"mwst_sonstige", ""}}), 7, 7},
                  {einstellungen({{"mwst_sonstige", "0"}}), 7, 0},
                  {einstellungen({{"mwst_sonstige", "19,5"}}), 7, 19.5},
                  {einstellungen({{"mwst_uebernachtung", "10"}, {"mwst_sonstige", ""}}), 10, 10},
                  {einstellungen({{"mwst_uebernachtung", ""}}), 0, 0}};
    for (const auto& f : faelle) {
        const Preiszeilen l = rechnen(b, f.s);
        EXPECT_DOUBLE_EQ(l[0].mwst, f.stay);
        EXPECT_DOUBLE_EQ(l[1].mwst, f.reinigung);
        EXPECT_EQ(zahl_json(l[2].mwst).dump(), "0.0");
    }
}

TEST(Preiszeilen, NebenkostenNurAufBestaetigungImKautionsmodus) {
    Buchungswerte b = buchung("2024-03-04", "2024-03-06", 2, 0, 100.0);
    b.strom = {Zahl(1000.0), Zahl(1100.0), Zahl(0.35), Zahl(0)};
    b.wasser = {Zahl(10.0), Zahl(12.0), Zahl(4.5), Zahl(0)};
    const auto kaution = einstellungen({{"anzahlung_modus", "anzahlung"}, {"steuer_prozent", "0"}});
    const Preiszeilen r = rechnen(b, kaution, {}, "rechnung");
    EXPECT_EQ(
        kurz(r),
        "uebernachtung 2x100.0=200.0; nebenkosten 100.0x0.35=35.0; nebenkosten 2.0x4.5=9.0; ");
    // The second argument is the amount already paid: 200 + 35 + 9 = 244, less 100 leaves 144
    // open. Water shares the 7 % of the stay, so two VAT entries cover three lines.
    const Summen t = totals(r, Zahl(100.0));
    ASSERT_EQ(t.vat.size(), 2u);
    // 7 %: 200 + 9 = 209 -> 13.67; 19 %: 35 -> 5.59
    EXPECT_DOUBLE_EQ(t.vat[0].steuer, 13.67);
    EXPECT_DOUBLE_EQ(t.vat[0].netto, 195.33);
    EXPECT_DOUBLE_EQ(t.vat[1].steuer, 5.59);
    EXPECT_DOUBLE_EQ(t.offen, 144.0);
    // Both conditions are needed: with an offer, or with the default mode below, the stay is the
    // single line left.
    EXPECT_EQ(rechnen(b, kaution, {}, "angebot").size(), 1u);
    EXPECT_EQ(rechnen(b, einstellungen({{"steuer_prozent", "0"}}), {}, "rechnung").size(), 1u);
}
