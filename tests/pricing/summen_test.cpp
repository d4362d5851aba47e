/*
 * Checks the money arithmetic behind a list of price lines, and its JSON form. Lines go into
 * totals(), which groups them by tax rate and subtracts a deposit; anz_abzug() decides from the
 * settings how much of the deposit counts. The JSON cases compare dumped text, so key order and
 * the difference between 14 and 14.0 matter as much as the values.
 */
#include <gtest/gtest.h>

#include "pricing/preiszeile.hpp"
#include "tests/pricing/hilfe.hpp"

using namespace preise;
using preistest::einstellungen;
using preistest::zeile;

TEST(VatPart, SteuerAusBrutto) {
    // The tax is contained in the gross amount, so it is gross × rate / (100 + rate), rounded to
    // cents: 100 × 19 / 119 = 15.966 gives 15.97. Negative amounts give negative tax.
    struct Fall {
        double brutto, rate, steuer;
    } faelle[] = {{107, 7, 7.00}, {100, 19, 15.97}, {50, 7, 3.27}, {-20, 7, -1.31}, {100, 0, 0}};
    for (const auto& f : faelle)
        EXPECT_DOUBLE_EQ(vat_part(f.brutto, Zahl(f.rate)).wert, f.steuer)
            << f.brutto << " " << f.rate;
    EXPECT_EQ(vat_part(100, std::nullopt).wert, 0.0);
    // A rate of -100 would make the divisor 100 + rate zero; the result is 0 instead, as for a
    // missing rate.
    EXPECT_EQ(vat_part(100, Zahl(-100.0)).wert, 0.0);
}

TEST(Totals, MwstJeSatzAusUngerundeterSumme) {
    // The two lines at 7 % are added before the tax is taken: 750 × 7 / 107 = 49.07. The groups
    // come out by ascending rate, not in the order of the lines, and the untaxed line forms a
    // group of rate 0.
    const Summen t = totals(
        {zeile(690, 7), zeile(60, 7), zeile(31.5, 0.0, "kurtaxe"), zeile(23.8, 19)}, Zahl(200.0));
    EXPECT_DOUBLE_EQ(t.brutto, 805.30);
    ASSERT_EQ(t.vat.size(), 3u);
    const double erwartet[3][4] = {
        {0, 31.5, 0, 31.5}, {7, 750, 49.07, 700.93}, {19, 23.8, 3.8, 20}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(t.vat[i].rate, erwartet[i][0]);
        EXPECT_DOUBLE_EQ(t.vat[i].brutto, erwartet[i][1]);
        EXPECT_DOUBLE_EQ(t.vat[i].steuer, erwartet[i][2]);
        EXPECT_DOUBLE_EQ(t.vat[i].netto, erwartet[i][3]);
    }
    EXPECT_DOUBLE_EQ(t.anzahlung, 200);
    EXPECT_DOUBLE_EQ(t.offen, 605.30);

    // Three thirds of 100 at 19 %: the tax of the sum (15.97), not the sum of the line taxes
    // (3 × 5.32 = 15.96).
    const Summen d = totals({zeile(33.33, 19), zeile(33.33, 19), zeile(33.34, 19.0)});
    ASSERT_EQ(d.vat.size(), 1u);
    EXPECT_DOUBLE_EQ(d.vat[0].steuer, 15.97);
    EXPECT_DOUBLE_EQ(d.vat[0].netto, 84.03);
    EXPECT_EQ(
        to_json(d).dump(),
        R"j({"brutto":100.0,"vat":[{"rate":19.0,"brutto":100.0,"steuer":15.97,"netto":84.03}],)j"
        R"j("anzahlung":0,"offen":100.0})j");
}

TEST(Totals, RabattLeereListeUndGleicheSaetze) {
    // A discount larger than the price is not cut off at zero: 100 - 150 = -50 carries a tax of
    // -3.27. 7 and 7.0 fall into one group.
    const Summen r = totals({zeile(100, 7), zeile(-150, 7.0, "rabatt")}, std::nullopt);
    ASSERT_EQ(r.vat.size(), 1u);
    EXPECT_DOUBLE_EQ(r.vat[0].brutto, -50);
    EXPECT_DOUBLE_EQ(r.vat[0].steuer, -3.27);
    EXPECT_DOUBLE_EQ(r.vat[0].netto, -46.73);

    // With no lines the deposit alone makes the open amount negative, and the sums are written as
    // the integer 0, not 0.0.
    const Summen leer = totals({}, Zahl(120.5));
    EXPECT_EQ(to_json(leer).dump(), R"j({"brutto":0,"vat":[],"anzahlung":120.5,"offen":-120.5})j");
    EXPECT_EQ(to_json(totals({})).dump(), R"j({"brutto":0,"vat":[],"anzahlung":0,"offen":0})j");
}

TEST(Anzahlung, BeideModi) {
    // Builds a booking record in memory with the deposit as its single column.
    auto row = [](sql::Value a) {
        return sql::Row(
            std::make_shared<std::vector<std::string>>(std::vector<std::string>{"anzahlung"}), {a});
    };
    // A missing or empty mode counts as "nebenkosten", where nothing is deducted. The comparison
    // is case-sensitive, so "Nebenkosten" is another mode and deducts the 250.5. A NULL deposit
    // deducts 0.
    struct Fall {
        const char* modus;  // "<weg>" = key missing
        bool nk;
        sql::Value anzahlung;
        double abzug;
    } faelle[] = {{"<weg>", true, 300.0, 0},
                  {"", true, 300.0, 0},
                  {"nebenkosten", true, 300.0, 0},
                  {"miete", false, 300.0, 300},
                  {"Nebenkosten", false, 250.5, 250.5},
                  {"miete", false, nullptr, 0}};
    for (const auto& f : faelle) {
        const auto s = einstellungen({{"anzahlung_modus", f.modus}});
        EXPECT_EQ(nk_modus(s), f.nk) << f.modus;
        EXPECT_DOUBLE_EQ(anz_abzug(row(f.anzahlung), s), f.abzug) << f.modus;
    }
    // Deposit mode: the deposit comes off the total; utility-advance mode: the whole rent is open.
    const Preiszeilen l = {zeile(700, 7, "uebernachtung"), zeile(60, 7, "reinigung")};
    const auto b = row(200.0);
    // 700 + 60 = 760, less the deposit of 200, leaves 560. The default settings leave the full 760
    // open.
    EXPECT_DOUBLE_EQ(totals(l, anz_abzug(b, einstellungen({{"anzahlung_modus", "miete"}}))).offen,
                     560);
    EXPECT_DOUBLE_EQ(totals(l, anz_abzug(b, einstellungen())).offen, 760);
}

TEST(Preiszeile, JsonMitZahlenartenHinUndZurueck) {
    Preiszeile z;
    z.text = "Zuschlag";
    z.menge = Zahl(14);
    z.einheit = "Pers./Tag";
    z.preis = Zahl(17.0);
    z.mwst = Zahl(7.0);
    z.kat = "zusatzperson";
    z.menge_text = "2 Pers. × 7 Tage";
    // The sum is a field of its own that has to be filled in: 14 × 17.0 = 238.0.
    z.summe = z.betrag();
    const std::string text =
        R"j({"text":"Zuschlag","menge":14,"einheit":"Pers./Tag","preis":17.0,"mwst":7.0,)j"
        R"j("kat":"zusatzperson","summe":238.0,"menge_text":"2 Pers. × 7 Tage"})j";
    EXPECT_EQ(to_json(z).dump(), text);
    // The way back must keep the kind of each number: 14 stays an integer and 17.0 a decimal. The
    // menge_text and rabatt_ keys appear just on lines that carry them.
    EXPECT_EQ(to_json(zeile_aus_json(json::parse(text))).dump(), text);

    const std::string rabatt =
        R"j([{"text":"Rabatt (10 %)","menge":1,"einheit":"","preis":-93.8,"mwst":7.0,"kat":"rabatt",)j"
        R"j("summe":-93.8,"rabatt_auf_ueb":true,"rabatt_prozent":10.0}])j";
    EXPECT_EQ(to_json(zeilen_aus_json(json::parse(rabatt))).dump(), rabatt);
    const std::string tot =
        R"j({"brutto":805.3,"vat":[{"rate":7.0,"brutto":750.0,"steuer":49.07,"netto":700.93}],)j"
        R"j("anzahlung":200,"offen":605.3})j";
    EXPECT_EQ(to_json(summen_aus_json(json::parse(tot))).dump(), tot);
}
