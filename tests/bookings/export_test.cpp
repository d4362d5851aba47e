// The export rows of completed bookings and their download. Today is 15.06.2025.
#include <gtest/gtest.h>

#include <map>

#include "bookings/export_zeilen.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "lib/xlsx/reader.hpp"
#include "pricing/preise.hpp"
#include "tests/bookings/exportzeilen.hpp"
#include "tests/bookings/umgebung.hpp"
#include "tests/hilfe/zeilen.hpp"

using buchungen::Exportzeile;
using namespace exporttest;
using namespace buchungstest;

namespace {

// Ids of two houses and ten bookings, each booking standing for one rule: departure today or
// tomorrow, offer, cancellation, turn of the year, and different states of payment, meter readings
// and stored dates.
struct Bestand {
    int64_t h1, h7, heute, morgen, angebot, storno, jahreswechsel, strom, ohne_zaehler,
        ausgeglichen, portal, komisch;
};

// Writes straight to the table, past the pages and their checks, so odd values can be stored. The
// id is appended last because its placeholder follows those in zuweisung, which is put into the
// SQL as it stands.
void setzen(int64_t bid, const std::string& zuweisung, const sql::Params& p = {}) {
    sql::Params alle = p;
    alle.emplace_back(bid);
    kern::ex("UPDATE bookings SET " + zuweisung + " WHERE id=?", alle);
}

Bestand bestand() {
    leeren();
    Bestand s;
    s.h1 = haus("Seeblick");
    // The id is fixed at 7 so that the filter texts "07" and "007" can be tried against a known
    // number.
    s.h7 = kern::ex("INSERT INTO houses(id, name) VALUES(7, 'Haus Sieben')");
    const int64_t anna = gast("Anna Müller"), jan = gast("Jan de Vries");
    kern::ex("UPDATE guests SET land='NL' WHERE id=?", {jan});
    kern::ex("UPDATE guests SET land=NULL WHERE id=?", {anna});
    s.heute = buchung(s.h1, anna, "2025-06-08", "2025-06-15");
    s.morgen = buchung(s.h1, jan, "2025-06-09", "2025-06-16");
    s.angebot = buchung(s.h1, jan, "2025-03-01", "2025-03-08", "angebot");
    s.storno = buchung(s.h1, jan, "2025-04-01", "2025-04-08", "storniert");
    // Arrives in 2024 and departs in 2025. The selection by year expects it under 2024 alone, so
    // the arrival decides.
    s.jahreswechsel = buchung(s.h7, jan, "2024-12-28", "2025-01-04");
    s.strom = buchung(s.h1, jan, "2025-02-01", "2025-02-08");
    s.ohne_zaehler = buchung(s.h1, anna, "2025-01-10", "2025-01-12");
    s.ausgeglichen = buchung(s.h7, anna, "2025-05-01", "2025-05-03");
    s.portal = buchung(s.h1, jan, "2025-05-10", "2025-05-12");
    s.komisch = buchung(s.h1, anna, "2025-05-20", "2025-05-22");

    setzen(s.heute,
           "preis_nacht=100, erwachsene=2, kinder=1, rest_bezahlt='2025-06-01', "
           "anzahlung_bezahlt='2025-05-02'");
    // The discount is stored as a positive 50 and expected in the export as -50.
    kern::ex("INSERT INTO positionen(booking_id, typ, text, menge, preis) VALUES(?,?,?,?,?)",
             {s.heute, "rabatt", "Stammgast", 1, 50});
    // Both invoices carry the same date, so the date cannot tell which is the later one.
    for (const char* nr : {"R-2025-001", "R-2025-007"})
        testhilfe::dokument_anlegen(s.heute, "rechnung", nr, "2025-06-01");
    testhilfe::dokument_anlegen(s.strom, "nebenkosten", "N-1", "2025-06-01");
    // electricity only: 40 kWh billable at 0.40 = 16.00 against an advance of 50
    setzen(s.strom,
           "strom_start=100, strom_ende=150, strom_preis=0.4, strom_frei=10, anzahlung=50, "
           "rest_bezahlt='2025-02-01'");
    // Marked as settled but without any readings: the status is still expected to say that
    // readings are missing.
    setzen(s.ohne_zaehler, "nk_erledigt='2025-02-01'");
    // (3 - 1) m³ at 5 cost 10, exactly the advance of 10, which gives the balanced case between
    // refund and extra payment.
    setzen(s.ausgeglichen, "wasser_start=1, wasser_ende=3, wasser_preis=5, anzahlung=10");
    // The two columns disagree on purpose: a filled micazu_uid wins over quelle in the exported
    // source.
    setzen(s.portal, "micazu_uid='abc', quelle='manuell', rest_bezahlt='2025-05-12'");
    // Three spellings that are not ISO dates. The one with year first and no leading zeros is
    // still read as a date, the other two are kept as text.
    setzen(s.komisch,
           "rest_bezahlt='12.05.2025', anzahlung_bezahlt='2025-5-2', nk_erledigt='bald'");
    return s;
}

}  // namespace

TEST(ExportZeilen, Auswahl) {
    const Bestand s = bestand();
    const std::string h1 = std::to_string(s.h1);
    struct Fall {
        std::string jahr, haus;
        std::vector<int64_t> erwartet;
    };
    // The order is by stay, not by id: jahreswechsel is created after heute but comes first with
    // its arrival in December 2024.
    const std::vector<int64_t> alle{s.jahreswechsel, s.ohne_zaehler, s.strom, s.ausgeglichen,
                                    s.portal,        s.komisch,      s.heute};
    // A filter that is not a number, such as "2o25" or "x7", is ignored and all rows come back. A
    // number is compared by value, so "07" finds house 7. A number without a match gives no rows,
    // even with thirty digits, which no 64-bit integer can hold.
    const std::vector<Fall> faelle{
        {"", "", alle},  // departing today yes, tomorrow no; offers and cancelled never
        {"2024", "", {s.jahreswechsel}},
        {"2025", "", {s.ohne_zaehler, s.strom, s.ausgeglichen, s.portal, s.komisch, s.heute}},
        {"2o25", "", alle},
        {"", h1, {s.ohne_zaehler, s.strom, s.portal, s.komisch, s.heute}},
        {"", "7", {s.jahreswechsel, s.ausgeglichen}},
        {"", "07", {s.jahreswechsel, s.ausgeglichen}},
        {"2024", "007", {s.jahreswechsel}},
        {"", "x7", alle},
        {"", "8", {}},
        {"", std::string(30, '9'), {}},
        {"1999", "", {}},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(nummern(buchungen::export_zeilen(f.jahr, f.haus)), f.erwartet)
            << "jahr=" << f.jahr << " haus=" << f.haus;
}

TEST(ExportZeilen, Felder) {
    const Bestand s = bestand();
    const auto z = buchungen::export_zeilen();

    // von returns a reference into z and throws if the booking is missing, so z has to outlive h.
    const Exportzeile& h = von(z, s.heute);
    EXPECT_EQ(h.haus, xlsx::Value("Seeblick"));
    EXPECT_EQ(h.haus_id, xlsx::Value(s.h1));
    EXPECT_EQ(h.gast, xlsx::Value("Anna Müller"));
    EXPECT_EQ(h.land, xlsx::Value("")) << "NULL land";
    EXPECT_EQ(h.anreise, tag(2025, 6, 8));
    EXPECT_EQ(h.abreise, tag(2025, 6, 15));
    EXPECT_EQ(h.naechte, xlsx::Value(int64_t{7}));
    EXPECT_EQ(h.personen, xlsx::Value(int64_t{3}));
    EXPECT_EQ(h.quelle, xlsx::Value("direkt"));
    EXPECT_EQ(h.uebernachtung, xlsx::Value(700.0));
    EXPECT_EQ(h.rabatte, xlsx::Value(-50.0));
    EXPECT_EQ(h.rechnung_nr, xlsx::Value("R-2025-007")) << "the later document";
    EXPECT_EQ(h.nk_nr, xlsx::Value(""));
    EXPECT_EQ(h.miete_bezahlt, tag(2025, 6, 1));
    EXPECT_EQ(h.voraus_bezahlt, tag(2025, 5, 2));
    EXPECT_EQ(h.nk_erledigt, xlsx::Value());
    // Without readings these cells are empty, not 0, so that unknown consumption is not taken for
    // none.
    for (auto f : {&Exportzeile::strom_kwh, &Exportzeile::strom_eur, &Exportzeile::wasser_m3,
                   &Exportzeile::wasser_eur, &Exportzeile::nk, &Exportzeile::saldo})
        EXPECT_EQ(h.*f, xlsx::Value());
    EXPECT_EQ(h.status_text, xlsx::Value("Zählerstände fehlen"));
    // the categories add up to the rent
    double summe = 0;
    // std::get throws if one of these cells is not a double, so the loop also checks that the
    // categories are filled with numbers.
    for (auto f : {&Exportzeile::uebernachtung, &Exportzeile::reinigung, &Exportzeile::zuschlaege,
                   &Exportzeile::rabatte, &Exportzeile::steuer, &Exportzeile::zusatzpers})
        summe += std::get<double>(h.*f);
    EXPECT_NEAR(std::get<double>(h.miete), summe, 0.005);
    EXPECT_EQ(von(z, s.jahreswechsel).land, xlsx::Value("NL"));

    const Exportzeile& st = von(z, s.strom);
    EXPECT_EQ(st.strom_kwh, xlsx::Value(40.0));
    EXPECT_EQ(st.strom_eur, xlsx::Value(16.0));
    // Without water readings the water cells stay empty, and the utility cost is the electricity
    // alone.
    EXPECT_EQ(st.wasser_m3, xlsx::Value());
    EXPECT_EQ(st.wasser_eur, xlsx::Value());
    EXPECT_EQ(st.nk, xlsx::Value(16.0));
    EXPECT_EQ(st.voraus, xlsx::Value(50.0));
    // Advance minus cost: 50 - 16 = 34. A positive balance is money to give back, which the status
    // text below confirms.
    EXPECT_EQ(st.saldo, xlsx::Value(34.0));
    EXPECT_EQ(st.rabatte, xlsx::Value(0.0));
    EXPECT_EQ(st.nk_nr, xlsx::Value("N-1"));
    EXPECT_EQ(st.status_text, xlsx::Value("Rückzahlung offen"));

    struct Status {
        int64_t id;
        const char* text;
    };
    // The status joins a part on the rent and a part on the utilities. The rent part is absent for
    // paid stays such as heute and strom.
    const Status status[] = {
        {s.ohne_zaehler, "Miete nicht als bezahlt markiert · Zählerstände fehlen"},
        {s.ausgeglichen, "Miete nicht als bezahlt markiert · NK ausgeglichen"},
        {s.jahreswechsel, "Miete nicht als bezahlt markiert · Zählerstände fehlen"},
    };
    for (const auto& f : status) EXPECT_EQ(von(z, f.id).status_text, xlsx::Value(f.text)) << f.id;
    EXPECT_EQ(von(z, s.portal).quelle, xlsx::Value("Micazu"));

    // a stored date that is no plain ISO date goes out as the text it is
    const Exportzeile& k = von(z, s.komisch);
    EXPECT_EQ(k.miete_bezahlt, xlsx::Value("12.05.2025"));
    EXPECT_EQ(k.voraus_bezahlt, tag(2025, 5, 2));
    EXPECT_EQ(k.nk_erledigt, xlsx::Value("bald"));

    // without the utility advance the balance is the utility cost to pay
    kern::ex("UPDATE settings SET value='miete' WHERE key='anzahlung_modus'");
    // A new export is needed because z still holds the rows from before the setting changed. It
    // gets a name because von returns a reference into it.
    const auto ohne_vorauszahlung = buchungen::export_zeilen();
    const Exportzeile& ohne = von(ohne_vorauszahlung, s.strom);
    EXPECT_EQ(ohne.voraus, xlsx::Value(0.0));
    // The 50 stored with the booking no longer counts, so 0 - 16 = -16 and the status turns from
    // refund to extra payment.
    EXPECT_EQ(ohne.saldo, xlsx::Value(-16.0));
    EXPECT_EQ(ohne.status_text, xlsx::Value("Nachzahlung offen"));
}

// Compares the export with the price lines worked out booking by booking, so the two ways of
// reaching the amounts cannot drift apart.
TEST(ExportZeilen, WieDiePreiseEinerBuchung) {
    leeren();
    const int64_t h = haus("Seeblick", 90, 60, 1.5);
    kern::ex("INSERT INTO saisonpreise(house_id, name, von, bis, preis) VALUES(?,?,?,?,?)",
             {h, "Sommer", "07-01", "08-31", 140});
    const int64_t g = gast("Anna");
    std::vector<int64_t> ids;
    // Every stay has ten nights. i = 6 and 7 fall in July and August, inside the season, and i = 9
    // to 11 repeat the dates of 0 to 2. Rows are therefore matched by booking number below, not by
    // position.
    for (int i = 0; i < 12; ++i) {
        const std::string an = "2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 9);
        const std::string ab = "2024-0" + std::to_string(1 + i % 9) + "-2" + std::to_string(i % 9);
        const int64_t b = buchung(h, g, an, ab);
        // The remainders mix both price models with two to five adults and none to two children,
        // and each booking has its own nightly price from 80 to 91.
        kern::ex(
            "UPDATE bookings SET preismodell=?, preis_nacht=?, endreinigung=60, kurtaxe=1.5, "
            "erwachsene=?, kinder=? WHERE id=?",
            {i % 2, 80 + i, 2 + i % 4, i % 3, b});
        // Applies to i = 0, 3, 6 and 9: the even ones get a percentage discount, the odd ones a
        // surcharge, for example 2 × 13 = 26 for i = 3.
        if (i % 3 == 0)
            kern::ex(
                "INSERT INTO positionen(booking_id, typ, text, menge, preis) VALUES(?,?,?,?,?)",
                {b, i % 2 ? "zuschlag" : "rabatt_prozent", "Pos", 1 + i % 2, 10 + i});
        ids.push_back(b);
    }
    const auto zeilen = buchungen::export_zeilen();
    // Without this check an empty export would pass, as the loop below would have nothing to
    // compare.
    ASSERT_EQ(zeilen.size(), ids.size());
    const kern::Einstellungen s = kern::get_settings();
    const sql::Row haus_row = *kern::q1("SELECT * FROM houses WHERE id=?", {h});
    for (const auto& z : zeilen) {
        const int64_t bid = std::get<int64_t>(z.nr);
        const sql::Row b = *kern::q1("SELECT * FROM bookings WHERE id=?", {bid});
        const preise::Preiszeilen lines = preise::build_lines(b, haus_row, s, "angebot");
        // Looking up a category without lines gives 0.0, which is what the export is expected to
        // show for it.
        std::map<std::string, double> kat;
        for (const auto& l : lines) kat[l.kat] += l.betrag().wert;
        EXPECT_NEAR(std::get<double>(z.uebernachtung), kat["uebernachtung"], 0.005) << bid;
        EXPECT_NEAR(std::get<double>(z.zuschlaege), kat["zuschlag"], 0.005) << bid;
        EXPECT_NEAR(std::get<double>(z.rabatte), kat["rabatt"], 0.005) << bid;
        // Two kinds of price line, steuer and kurtaxe, share one export column.
        EXPECT_NEAR(std::get<double>(z.steuer), kat["steuer"] + kat["kurtaxe"], 0.005) << bid;
        EXPECT_NEAR(std::get<double>(z.zusatzpers), kat["zusatzperson"], 0.005) << bid;
        // The rent has to match the gross total exactly, while the categories may differ by half a
        // cent.
        EXPECT_EQ(std::get<double>(z.miete), preise::totals(lines).brutto.wert) << bid;
    }
}

TEST(ExportDownload, DateiUndLeereAuswahl) {
    const Bestand s = bestand();
    Browser b;
    struct Fall {
        std::string query, datei, titel;
    };
    // The file name carries the year, if it is a valid one, and today's date. The house appears in
    // the title alone, and there by its name even when the filter was "07".
    const std::vector<Fall> faelle{
        {"", "Buchungen_abgeschlossen_2025-06-15.xlsx", "Abgeschlossene Buchungen"},
        {"?jahr=2025&haus=" + std::to_string(s.h1), "Buchungen_abgeschlossen_2025_2025-06-15.xlsx",
         "Abgeschlossene Buchungen 2025 – Seeblick"},
        {"?jahr=2o25&haus=07", "Buchungen_abgeschlossen_2025-06-15.xlsx",
         "Abgeschlossene Buchungen – Haus Sieben"},
    };
    for (const auto& f : faelle) {
        const auto r = b.get("/buchungen/export" + f.query);
        ASSERT_EQ(r.status, 200) << f.query;
        EXPECT_EQ(r.get_header_value("Content-Type"),
                  "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
        EXPECT_NE(r.get_header_value("Content-Disposition").find("attachment"), std::string::npos);
        EXPECT_NE(r.get_header_value("Content-Disposition").find("filename=\"" + f.datei + "\""),
                  std::string::npos)
            << r.get_header_value("Content-Disposition");
        // Opening the body as a workbook shows that the download is a readable file. The title is
        // the first cell of the first sheet.
        const auto wb = xlsx::Workbook::from_memory(r.body);
        EXPECT_EQ(std::get<std::string>(wb.worksheets()[0].rows(1, 1)[0][0]), f.titel);
    }

    // Nothing to export: back to the list with the same year and house, which it keeps.
    struct Leer {
        std::string query, ziel;
    };
    // An empty house is dropped from the address, while a house that does not exist is passed on
    // as given.
    const std::vector<Leer> leer{
        {"?jahr=1999&haus=" + std::to_string(s.h1),
         "/buchungen?jahr=1999&haus=" + std::to_string(s.h1)},
        {"?jahr=1999&haus=", "/buchungen?jahr=1999"},
        {"?haus=8", "/buchungen?haus=8"},
    };
    for (const auto& f : leer) {
        const auto r = b.get("/buchungen/export" + f.query);
        EXPECT_EQ(r.status, 302) << f.query;
        EXPECT_EQ(Browser::ort(r), f.ziel) << f.query;
        // The error appears on the page the redirect leads to, so that page is fetched with the
        // same browser. The exact comparison also rules out a second message.
        const std::string seite = b.get(Browser::ort(r)).body;
        EXPECT_EQ(meldungen(seite),
                  "err: Keine abgeschlossenen Buchungen für diese Auswahl gefunden.\n");
    }
}

TEST(ExportDownload, LinkAufDerListe) {
    const Bestand s = bestand();
    Browser b;
    const std::string h = std::to_string(s.h1);
    const std::string seite = b.get("/buchungen?jahr=2025&haus=" + h).body;
    // In the page the ampersand is escaped as HTML requires, while the request further down uses
    // the plain one.
    const std::string link = "/buchungen/export?jahr=2025&amp;haus=" + h;
    ASSERT_TRUE(enthaelt(seite, "href=\"" + link + "\"")) << seite;
    EXPECT_EQ(b.get("/buchungen/export?jahr=2025&haus=" + h).status, 200);
    // Left without a closing quote on purpose of matching the start of the address, so the check
    // holds whether or not a query follows.
    EXPECT_TRUE(enthaelt(b.get("/buchungen?jahr=&haus=").body, "href=\"/buchungen/export"));
}
