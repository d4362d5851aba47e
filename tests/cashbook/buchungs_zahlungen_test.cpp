// Booking payments as cash-book lines: dates, moves, part payments and utility balances in
// both deposit modes.
#include <gtest/gtest.h>

#include <tuple>

#include "cashbook/kassenbuch.hpp"
#include "core/datenbank.hpp"
#include "lib/text/round.hpp"
#include "pricing/nebenkosten.hpp"
#include "tests/cashbook/umgebung.hpp"
#include "tests/payments/hilfe.hpp"

using namespace kassenbuch;

namespace {

using V = std::vector<std::string>;

// 500 -> "500", 30.4 -> "30.4"
std::string betrag(double x) {
    char b[64];
    std::snprintf(b, sizeof b, "%.2f", x);
    std::string s = b;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

V zeilen(const std::string& von, const std::string& bis, std::optional<long long> haus = {}) {
    V out;
    for (const Eintrag& e : buchungs_zahlungen(von, bis, haus))
        out.push_back(e.datum + "|" + e.typ + "|" + e.kategorie + "|" + betrag(e.betrag) + "|" +
                      e.text);
    return out;
}

struct Fall {
    std::string name;
    zahlungstest::Spalten buchung;
    std::vector<std::tuple<std::string, std::string, double>> teile;  // art, datum, betrag
    V nk, normal;  // utilities-advance mode, ordinary mode
    std::string von = "2024-01-01", bis = "2024-12-31";
    std::optional<long long> haus = {};
};

const std::string NACH = " · Zahldatum nachgetragen, dem Anreisetag zugeordnet";

std::vector<Fall> faelle() {
    return {
        {"Angebot",
         {{"status", "angebot"}, {"anzahlung", 500.0}, {"anzahlung_bezahlt", "2024-05-20"}},
         {},
         {},
         {}},
        {"Storniert",
         {{"status", "storniert"}, {"anzahlung", 500.0}, {"anzahlung_bezahlt", "2024-05-20"}},
         {},
         {"2024-05-20|einnahme|Nebenkosten-Vorauszahlung|500|Jansen"},
         {"2024-05-20|einnahme|Anzahlung|500|Jansen"}},
        {"Restzahlung",
         {{"anzahlung", 100.0}, {"rest_bezahlt", "2024-05-25"}},
         {},
         {"2024-05-25|einnahme|Miete|450|Jansen"},
         {"2024-05-25|einnahme|Restzahlung|350|Jansen"}},
        {"Teilzahlungen statt Zahldatum",
         {{"anzahlung", 500.0}, {"anzahlung_bezahlt", "2024-05-20"}},
         {{"anzahlung", "2024-05-01", 200.0}, {"anzahlung", "2024-05-10", 300.004}},
         {"2024-05-01|einnahme|Nebenkosten-Vorauszahlung|200|Jansen · Teilzahlung",
          "2024-05-10|einnahme|Nebenkosten-Vorauszahlung|300|Jansen · Teilzahlung"},
         {"2024-05-01|einnahme|Anzahlung|200|Jansen · Teilzahlung",
          "2024-05-10|einnahme|Anzahlung|300|Jansen · Teilzahlung"}},
        {"Zielbetrag 0", {{"anzahlung", 0.0}, {"anzahlung_bezahlt", "2024-05-20"}}, {}, {}, {}},
        {"Tag nach Abreise",
         {{"anzahlung", 100.0}, {"anzahlung_bezahlt", "2024-06-06"}},
         {},
         {"2024-06-01|einnahme|Nebenkosten-Vorauszahlung|100|Jansen" + NACH},
         {"2024-06-01|einnahme|Anzahlung|100|Jansen" + NACH}},
        {"Abreisetag",
         {{"anzahlung", 100.0}, {"anzahlung_bezahlt", "2024-06-05"}},
         {},
         {"2024-06-05|einnahme|Nebenkosten-Vorauszahlung|100|Jansen"},
         {"2024-06-05|einnahme|Anzahlung|100|Jansen"}},
        {"Teilzahlung ohne Datum und nach Abreise",
         {{"rest_bezahlt", "2024-05-01"}},
         {{"rest", "", 50.0}, {"rest", "2024-06-09", 70.0}},
         {"2024-06-01|einnahme|Miete|70|Jansen" + NACH + " · Teilzahlung"},
         {"2024-06-01|einnahme|Restzahlung|70|Jansen" + NACH + " · Teilzahlung"}},
        {"Abrechnung 60 Tage nach Abreise",
         {{"strom_start", 0.0},
          {"strom_ende", 100.0},
          {"strom_preis", 0.5},
          {"nk_erledigt", "2024-08-04"}},
         {},
         {"2024-08-04|einnahme|Nachzahlung Nebenkosten|50|Jansen"},
         {"2024-08-04|einnahme|Nachzahlung Nebenkosten|50|Jansen"}},
        {"Abrechnung 61 Tage nach Abreise",
         {{"strom_start", 0.0},
          {"strom_ende", 100.0},
          {"strom_preis", 0.5},
          {"nk_erledigt", "2024-08-05"}},
         {},
         {"2024-06-05|einnahme|Nachzahlung Nebenkosten|50|Jansen · nachgetragen, dem Abreisetag "
          "zugeordnet"},
         {"2024-06-05|einnahme|Nachzahlung Nebenkosten|50|Jansen · nachgetragen, dem Abreisetag "
          "zugeordnet"}},
        {"Nachzahlung",
         {{"anzahlung", 150.0},
          {"strom_start", 0.0},
          {"strom_ende", 451.0},
          {"strom_preis", 0.4},
          {"nk_erledigt", "2024-06-20"}},
         {},
         {"2024-06-20|einnahme|Nachzahlung Nebenkosten|30.4|Jansen"},
         {"2024-06-20|einnahme|Nachzahlung Nebenkosten|180.4|Jansen"}},
        {"Erstattung",
         {{"anzahlung", 150.0},
          {"strom_start", 0.0},
          {"strom_ende", 300.0},
          {"strom_preis", 0.4},
          {"nk_erledigt", "2024-06-20"}},
         {},
         {"2024-06-20|ausgabe|Erstattung Nebenkosten|30|Jansen"},
         {"2024-06-20|einnahme|Nachzahlung Nebenkosten|120|Jansen"}},
        {"Ausgeglichen",
         {{"anzahlung", 150.0},
          {"strom_start", 0.0},
          {"strom_ende", 375.0},
          {"strom_preis", 0.4},
          {"nk_erledigt", "2024-06-20"}},
         {},
         {},
         {"2024-06-20|einnahme|Nachzahlung Nebenkosten|150|Jansen"}},
        {"Innerhalb der Freimenge",
         {{"anzahlung", 150.0},
          {"strom_start", 0.0},
          {"strom_ende", 100.0},
          {"strom_frei", 200.0},
          {"strom_preis", 0.4},
          {"nk_erledigt", "2024-06-20"}},
         {},
         {"2024-06-20|ausgabe|Erstattung Nebenkosten|150|Jansen"},
         {}},
        {"Abrechnung ohne Endstand",
         {{"anzahlung", 150.0}, {"nk_erledigt", "2024-06-20"}},
         {},
         {},
         {}},
        {"Zahlung nach dem Anreisemonat vor Abreise",
         {{"anreise", "2024-05-28"},
          {"abreise", "2024-06-10"},
          {"anzahlung", 100.0},
          {"anzahlung_bezahlt", "2024-06-03"}},
         {},
         {},
         {},
         "2024-05-01",
         "2024-05-31"},
        {"… und im eigenen Monat",
         {{"anreise", "2024-05-28"},
          {"abreise", "2024-06-10"},
          {"anzahlung", 100.0},
          {"anzahlung_bezahlt", "2024-06-03"}},
         {},
         {"2024-06-03|einnahme|Nebenkosten-Vorauszahlung|100|Jansen"},
         {"2024-06-03|einnahme|Anzahlung|100|Jansen"},
         "2024-06-01",
         "2024-06-30"},
        {"Nach Abreise erfasst: im Anreisemonat",
         {{"anreise", "2024-05-28"},
          {"abreise", "2024-06-10"},
          {"anzahlung", 100.0},
          {"anzahlung_bezahlt", "2024-07-01"}},
         {},
         {"2024-05-28|einnahme|Nebenkosten-Vorauszahlung|100|Jansen" + NACH},
         {"2024-05-28|einnahme|Anzahlung|100|Jansen" + NACH},
         "2024-05-01",
         "2024-05-31"},
        {"… und nicht im Zahlmonat",
         {{"anreise", "2024-05-28"},
          {"abreise", "2024-06-10"},
          {"anzahlung", 100.0},
          {"anzahlung_bezahlt", "2024-07-01"}},
         {},
         {},
         {},
         "2024-06-01",
         "2024-07-31"},
        {"Zahldatum mit Uhrzeit am Monatsende",
         {{"anzahlung", 100.0}, {"anzahlung_bezahlt", "2024-05-31T18:00:00"}},
         {{"rest", "2024-05-31 09:00", 70.0}},
         {"2024-05-31|einnahme|Nebenkosten-Vorauszahlung|100|Jansen",
          "2024-05-31|einnahme|Miete|70|Jansen · Teilzahlung"},
         {"2024-05-31|einnahme|Anzahlung|100|Jansen",
          "2024-05-31|einnahme|Restzahlung|70|Jansen · Teilzahlung"},
         "2024-05-01",
         "2024-05-31"},
        {"Anderes Haus",
         {{"house_id", 2}, {"anzahlung", 100.0}, {"anzahlung_bezahlt", "2024-05-20"}},
         {},
         {},
         {},
         "2024-01-01",
         "2024-12-31",
         1},
        {"Eigenes Haus",
         {{"house_id", 2}, {"anzahlung", 100.0}, {"anzahlung_bezahlt", "2024-05-20"}},
         {},
         {"2024-05-20|einnahme|Nebenkosten-Vorauszahlung|100|Jansen"},
         {"2024-05-20|einnahme|Anzahlung|100|Jansen"},
         "2024-01-01",
         "2024-12-31",
         2},
    };
}

}  // namespace

TEST(BuchungsZahlungen, RandfaelleInBeidenModi) {
    for (const Fall& f : faelle())
        for (const bool nk : {true, false}) {
            SCOPED_TRACE(f.name + (nk ? " (Nebenkosten)" : " (Kaution)"));
            kassentest::leeren();
            kern::ex("UPDATE settings SET value=? WHERE key='anzahlung_modus'",
                     {nk ? "nebenkosten" : "kaution"});
            const long long bid = zahlungstest::buchung_anlegen(f.buchung);
            for (const auto& [art, datum, betrag] : f.teile)
                kern::ex(
                    "INSERT INTO teilzahlungen(booking_id, art, datum, betrag) VALUES(?,?,?,?)",
                    {bid, art, datum, betrag});
            EXPECT_EQ(zeilen(f.von, f.bis, f.haus), nk ? f.nk : f.normal);
        }
}

TEST(BuchungsZahlungen, ZahlwegUndHausDerZeilen) {
    kassentest::leeren();
    kern::ex("UPDATE settings SET value=' Sparkasse ' WHERE key='kasse_zahlweg_buchungen'");
    const long long bid = zahlungstest::buchung_anlegen(
        {{"house_id", 2}, {"anzahlung", 100.0}, {"anzahlung_bezahlt", "2024-05-20"}});
    const auto z = buchungs_zahlungen("2024-05-01", "2024-05-31", std::nullopt);
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(z[0].zahlweg, "Sparkasse");
    EXPECT_EQ(z[0].haus, "Düne");
    EXPECT_EQ(z[0].house_id, 2);
    EXPECT_EQ(z[0].bid, bid);
    EXPECT_TRUE(z[0].automatisch);
    EXPECT_FALSE(z[0].id);
}

TEST(BuchungsZahlungen, KaputteBuchungAusserhalbStoertNicht) {
    kassentest::leeren();
    // its price cannot be computed: an arrival that is no date
    zahlungstest::buchung_anlegen({{"anreise", "2020-13-01"},
                                   {"abreise", "2020-13-05"},
                                   {"anzahlung", 100.0},
                                   {"anzahlung_bezahlt", "2020-12-01"},
                                   {"rest_bezahlt", "2020-12-02"}});
    zahlungstest::buchung_anlegen({{"anzahlung", 100.0}, {"anzahlung_bezahlt", "2024-05-20"}});
    EXPECT_EQ(zeilen("2024-05-01", "2024-05-31").size(), 1u);
}

// The utility balance of a settled stay is its utility lines' sum less the advance, for
// whole and fractional readings, free amounts above the use, one meter or a broken one.
TEST(BuchungsZahlungen, NebenkostenWieDieSummeDerZeilen) {
    struct Messung {
        const char* name;
        zahlungstest::Spalten zaehler;
    };
    const std::vector<Messung> faelle = {
        {"ganze Zahlen",
         {{"strom_start", 100},
          {"strom_ende", 250},
          {"strom_preis", 1},
          {"wasser_start", 3},
          {"wasser_ende", 7},
          {"wasser_preis", 5}}},
        {"Brueche und halbe Cent",
         {{"strom_start", 100.5},
          {"strom_ende", 180.25},
          {"strom_preis", 0.335},
          {"wasser_start", 3.125},
          {"wasser_ende", 7.5},
          {"wasser_preis", 4.99}}},
        {"Freimenge ueber dem Verbrauch",
         {{"strom_start", 100.0},
          {"strom_ende", 110.0},
          {"strom_preis", 0.4},
          {"strom_frei", 20.0},
          {"wasser_start", 3.0},
          {"wasser_ende", 9.0},
          {"wasser_preis", 5.0}}},
        {"nur Strom", {{"strom_start", 10.0}, {"strom_ende", 95.5}, {"strom_preis", 0.41}}},
        {"Endstand ohne Anfang", {{"strom_ende", 95.5}, {"strom_preis", 0.41}}},
        {"ohne Preis", {{"strom_start", 10.0}, {"strom_ende", 95.5}}},
    };
    for (const Messung& f : faelle)
        for (const bool nk : {true, false}) {
            SCOPED_TRACE(std::string(f.name) + (nk ? " (Nebenkosten)" : " (Kaution)"));
            kassentest::leeren();
            kern::ex("UPDATE settings SET value=? WHERE key='anzahlung_modus'",
                     {nk ? "nebenkosten" : "kaution"});
            zahlungstest::Spalten spalten = f.zaehler;
            spalten.emplace_back("anzahlung", 60.0);
            spalten.emplace_back("nk_erledigt", "2024-06-20");
            const long long bid = zahlungstest::buchung_anlegen(spalten);
            double summe = 0.0;
            for (const preise::Preiszeile& z :
                 preise::utility_lines(zahlungstest::buchung(bid), kern::get_settings()))
                summe += z.betrag();
            const double diff =
                text::round_half_even(text::round_half_even(summe, 2) - (nk ? 60.0 : 0.0), 2);
            V erwartet;
            if (std::abs(diff) >= 0.005)
                erwartet.push_back(std::string("2024-06-20|") +
                                   (diff > 0 ? "einnahme|Nachzahlung" : "ausgabe|Erstattung") +
                                   " Nebenkosten|" + betrag(std::abs(diff)) + "|Jansen");
            EXPECT_EQ(zeilen("2024-06-20", "2024-06-20"), erwartet);
        }
}
