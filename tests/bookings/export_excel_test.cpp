// The workbook of completed bookings, read back by openpyxl and by the program's own reader.
// Today is 15.06.2025.
#include <gtest/gtest.h>

#include "bookings/export_excel.hpp"
#include "lib/xlsx/reader.hpp"
#include "tests/bookings/umgebung.hpp"
#include "tests/hilfe/openpyxl.hpp"

using buchungen::Exportzeile;
using nlohmann::json;

namespace {

// Builds export rows by hand, has export_excel::erstellen() turn them into a workbook and reads
// the bytes back. zeile() supplies a plain row whose listed amounts are 0, and each test
// overwrites only the fields it is about. The first two tests inspect one sheet each through
// openpyxl, which delivers cells, formats and page setup as JSON. The last one also opens the
// bytes with the program's own reader, which shows stored results where openpyxl shows formulas.
xlsx::Value tag(int y, int m, int d) {
    return xlsx::DateTime{{y, m, d}, {}};
}

Exportzeile zeile(int64_t nr, const std::string& haus, int64_t haus_id) {
    Exportzeile z;
    z.nr = nr;
    z.haus = haus;
    z.haus_id = haus_id;
    z.gast = "Gast " + std::to_string(nr);
    z.land = "NL";
    z.anreise = tag(2025, 6, 1);
    z.abreise = tag(2025, 6, 8);
    z.naechte = int64_t{7};
    z.personen = int64_t{2};
    z.quelle = "direkt";
    // Sets these nine amounts through member pointers. The balance, the utility costs and the
    // consumption are left out on purpose of the tests: they stay empty unless a test fills them,
    // and an empty value must give an empty cell, not 0.
    for (auto f : {&Exportzeile::uebernachtung, &Exportzeile::reinigung, &Exportzeile::zuschlaege,
                   &Exportzeile::rabatte, &Exportzeile::steuer, &Exportzeile::zusatzpers,
                   &Exportzeile::miete, &Exportzeile::mwst, &Exportzeile::voraus})
        z.*f = 0.0;
    z.rechnung_nr = "R-1";
    z.miete_bezahlt = tag(2025, 5, 1);
    z.status_text = "NK ausgeglichen";
    return z;
}

// Three rows: a negative discount, an empty invoice number and no paid date, a guest name
// that looks like a formula, a house without colour.
std::vector<Exportzeile> drei() {
    // The first and third row share the name "Seeblick" but not the id. Colours are looked up by
    // id, so the third row has none.
    std::vector<Exportzeile> z{zeile(1, "Seeblick", 1), zeile(2, "Dünenhaus", 2),
                               zeile(3, "Seeblick", 3)};
    z[0].rabatte = -15.5;
    z[0].miete = 700.25;
    z[0].saldo = 12.5;
    z[0].nk = 20.0;
    z[0].strom_kwh = 40.0;
    z[0].wasser_m3 = 1.5;
    z[1].rechnung_nr = "";
    z[1].miete_bezahlt = std::monostate{};
    // Must arrive in the sheet as plain text and not as a formula.
    z[1].gast = "=HYPERLINK(\"http://x\")";
    z[1].miete = 300.0;
    z[1].saldo = -7.25;
    z[2].miete = 100.5;
    z[2].saldo = 0.0;
    return z;
}

// One colour is written with "#" and one without, as both forms have to work. Any id other than 1
// and 2 is without colour.
const std::map<int64_t, std::string> FARBEN = {{1, "#2563a8"}, {2, "b45309"}};

}  // namespace

TEST(ExportExcel, ErstesBlatt) {
    json m = testhilfe::openpyxl_auslesen(
        export_excel::erstellen(drei(), "Abgeschlossene Buchungen 2025 – Seeblick", FARBEN));
    ASSERT_TRUE(m.is_object());
    EXPECT_EQ(m["active"], "Abgeschlossene Buchungen");
    ASSERT_EQ(m["sheets"].size(), 2u);
    EXPECT_EQ(m["sheets"][1]["title"], "Summen je Haus");
    json s = m["sheets"][0];  // a missing key reads as null
    json& c = s["cells"];

    EXPECT_EQ(c["A1"]["value"], "Abgeschlossene Buchungen 2025 – Seeblick");
    EXPECT_TRUE(c["A1"]["bold"]);
    EXPECT_EQ(c["A1"]["size"], 14);
    EXPECT_EQ(c["A1"]["color"], "FF1F6F5C");
    EXPECT_EQ(c["A2"]["value"], "Erstellt am 15.06.2025 · 3 Buchungen");
    EXPECT_FALSE(c["A2"]["bold"]);
    EXPECT_EQ(c["A2"]["color"], "FF6B7A80");
    // Has to come before any c["A3"] or the like: operator[] on a JSON object that is not const
    // inserts a missing key as null, and contains() would then find it.
    for (const char* leer : {"A3", "B1", "B2"}) EXPECT_FALSE(c.contains(leer)) << leer;

    // Heading, width and number format of every column.
    const std::string EUR = "#,##0.00 \"€\";[Red]-#,##0.00 \"€\"";
    struct Spalte {
        const char* zelle;
        const char* titel;
        double breite;
        std::string format;
    };
    // All columns from A to AD in sheet order. The format is the one expected in the data rows,
    // and for summed columns in the sum row as well.
    const std::vector<Spalte> spalten{
        {"A", "Nr.", 7, "General"},
        {"B", "Haus", 18, "General"},
        {"C", "Gast", 26, "General"},
        {"D", "Land", 13, "General"},
        {"E", "Anreise", 11, "DD.MM.YYYY"},
        {"F", "Abreise", 11, "DD.MM.YYYY"},
        {"G", "Nächte", 8, "0"},
        {"H", "Pers.", 6, "0"},
        {"I", "Quelle", 9, "General"},
        {"J", "Übernachtung", 13, EUR},
        {"K", "Endreinigung", 12, EUR},
        {"L", "Zuschläge", 11, EUR},
        {"M", "Rabatte", 11, EUR},
        {"N", "Weitere Personen", 12, EUR},
        {"O", "Kurtaxe 7 %", 12, EUR},
        {"P", "Miete gesamt (Rechnung)", 14, EUR},
        {"Q", "davon MwSt.", 11, EUR},
        {"R", "Rechnung Nr.", 13, "General"},
        {"S", "Miete bezahlt am", 13, "DD.MM.YYYY"},
        {"T", "NK-Vorauszahlung", 12, EUR},
        {"U", "Vorauszahlung bezahlt am", 13, "DD.MM.YYYY"},
        {"V", "Strom kWh", 10, "#,##0.0"},
        {"W", "Strom €", 10, EUR},
        {"X", "Wasser m³", 10, "#,##0.000"},
        {"Y", "Wasser €", 10, EUR},
        {"Z", "Nebenkosten gesamt", 12, EUR},
        {"AA", "Rückzahlung (+) / Nachzahlung (\u2212)", 15, EUR},
        {"AB", "NK-Abrechnung Nr.", 13, "General"},
        {"AC", "NK erledigt am", 12, "DD.MM.YYYY"},
        {"AD", "Status", 22, "General"},
    };
    // Persons, kWh and m³ (H, V, X) are numbers too but get no sum.
    const std::set<std::string> summiert{"G", "J", "K", "L", "M", "N", "O",
                                         "P", "Q", "T", "W", "Y", "Z", "AA"};
    for (const auto& sp : spalten) {
        const std::string z = sp.zelle;
        const json& k = c[z + "4"];
        EXPECT_EQ(k["value"], sp.titel) << z;
        EXPECT_TRUE(k["bold"]) << z;
        EXPECT_EQ(k["color"], "FFFFFFFF") << z;
        EXPECT_EQ(k["pattern"], "solid") << z;
        EXPECT_EQ(k["fg"], "FF1F6F5C") << z;
        EXPECT_TRUE(k["wrap"]) << z;
        EXPECT_EQ(k["vertical"], "center") << z;
        EXPECT_EQ(s["widths"][z], sp.breite) << z;
        // Row 4 holds the headings, rows 5 to 7 the three bookings and row 8 the sums. Format and
        // lower border are expected in empty cells as well.
        for (int r = 5; r <= 7; ++r) {
            const json& d = c[z + std::to_string(r)];
            EXPECT_EQ(d["format"], sp.format) << z << r;
            // The inner parentheses keep the preprocessor from splitting the macro's arguments at
            // the commas between the braces.
            EXPECT_EQ(d["bottom"], (json{{"style", "thin"}, {"color", "FFDDD6C8"}})) << z << r;
        }
        // the sum row: formulas in the summed columns, nothing elsewhere
        const json& su = c[z + "8"];
        if (summiert.count(z)) {
            // For column G this is "=SUM(G5:G7)": the range covers exactly the data rows.
            EXPECT_EQ(su["value"], "=SUM(" + z + "5:" + z + "7)") << z;
            EXPECT_EQ(su["format"], sp.format) << z;
            EXPECT_TRUE(su["bold"]) << z;
            EXPECT_EQ(su["top"], (json{{"style", "medium"}, {"color", "FF1F6F5C"}})) << z;
        } else if (z != "A") {
            EXPECT_TRUE(su.is_null()) << z;
        }
    }
    EXPECT_EQ(s["heights"]["4"], 32);
    EXPECT_EQ(c["A8"]["value"], "Summe");
    EXPECT_TRUE(c["A8"]["bold"]);
    EXPECT_EQ(c["A8"]["top"]["style"], nullptr);
    EXPECT_FALSE(c.contains("A9"));

    // Values and their kinds.
    EXPECT_EQ(c["A5"]["value"], 1);
    EXPECT_EQ(c["E5"]["value"], "2025-06-01T00:00:00");
    EXPECT_EQ(c["M5"]["value"], -15.5);
    EXPECT_EQ(c["H5"]["value"], 2);
    EXPECT_EQ(c["J5"]["value"], 0) << "0 is written, not left empty";
    EXPECT_EQ(c["C6"]["value"], "=HYPERLINK(\"http://x\")");
    // Type "s" is a string cell. Without it a spreadsheet would evaluate the guest's name as a
    // formula.
    EXPECT_EQ(c["C6"]["type"], "s");
    EXPECT_EQ(c["R6"]["value"], nullptr) << "empty text: empty but bordered";
    EXPECT_EQ(c["S6"]["value"], nullptr);
    EXPECT_EQ(c["S6"]["format"], "DD.MM.YYYY");
    // The utility costs of the second row were never set, so the cell is empty, unlike the
    // explicit 0 in J5.
    EXPECT_EQ(c["Z6"]["value"], nullptr);

    // The house cell: its colour, "#" or not; no colour known gives white.
    const std::pair<const char*, const char*> hausfarben[] = {
        {"B5", "FF2563A8"}, {"B6", "FFB45309"}, {"B7", "FFFFFFFF"}};
    for (const auto& [zelle, farbe] : hausfarben) {
        const json& h = c[zelle];
        EXPECT_EQ(h["fg"], farbe) << zelle;
        EXPECT_EQ(h["pattern"], "solid") << zelle;
        EXPECT_TRUE(h["bold"]) << zelle;
        EXPECT_EQ(h["color"], "FFFFFFFF") << zelle;
        EXPECT_EQ(h["bottom"]["style"], "thin") << zelle;
    }

    // Keeps rows 1 to 4 and columns A to C (number, house, guest) in view while scrolling.
    EXPECT_EQ(s["freeze"], "D5");
    // The filter ends at row 7, so the sum row is neither sorted nor hidden with the bookings.
    EXPECT_EQ(s["filter"], "A4:AD7");
    EXPECT_EQ(s["print_rows"], "$4:$4");
    EXPECT_EQ(s["orientation"], "landscape");
    EXPECT_EQ(s["paper"], 9);
    EXPECT_TRUE(s["fit"]);
    EXPECT_TRUE(s["fit_width"] == 1 || s["fit_width"] == nullptr) << "1 is the default";
    EXPECT_EQ(s["fit_height"], 0);
}

TEST(ExportExcel, SummenJeHaus) {
    // The names test sorting and grouping: "haus b" and "Haus B" differ in case and stay apart,
    // while the two rows "Haus B" with ids 2 and 3 are merged.
    std::vector<Exportzeile> z{zeile(1, "haus b", 4),  zeile(2, "Haus B", 2),
                               zeile(3, "Haus A", 1),  zeile(4, "Haus B", 3),
                               zeile(5, "Haus 10", 9), zeile(6, "Haus 2", 5)};
    // The sums must come out rounded to cents. 1234.5600000001 gives 1234.56, and 2.1 + 0.2,
    // slightly above 2.3 in binary, gives 2.3. The 1.005 set below lies just under its decimal
    // value as a double and therefore gives 1.0.
    z[1].miete = 1234.5600000001;
    z[1].saldo = 12.5;
    z[1].nk = 3.0;
    z[1].steuer = 2.1;
    // Balances of one house are not offset: 12.5 goes to the refunds and 7.25, without its sign,
    // to the additional payments. A net figure would be 5.25.
    z[3].saldo = -7.25;
    z[3].naechte = std::monostate{};
    z[3].mwst = 1.005;
    z[3].steuer = 0.2;
    // An empty balance and an empty rent must add 0 to the totals of "Haus A".
    z[2].saldo = std::monostate{};
    z[2].miete = std::monostate{};
    json m = testhilfe::openpyxl_auslesen(export_excel::erstellen(z, "T", FARBEN));
    ASSERT_TRUE(m.is_object());
    json s = m["sheets"][1];  // a missing key reads as null
    json& c = s["cells"];

    EXPECT_EQ(c["A1"]["value"], "Summen je Haus");
    EXPECT_EQ(c["A1"]["size"], 14);
    EXPECT_FALSE(c.contains("A2"));
    const char* kopf[] = {"Haus",  "Buchungen",   "Nächte",        "Miete gesamt", "Kurtaxe",
                          "MwSt.", "Nebenkosten", "Rückzahlungen", "Nachzahlungen"};
    // Nine columns, A to I, with the headings in row 3. Unlike on the first sheet they are neither
    // wrapped nor centred vertically, and no row height is set.
    for (int i = 0; i < 9; ++i) {
        const std::string zelle = std::string(1, char('A' + i)) + "3";
        EXPECT_EQ(c[zelle]["value"], kopf[i]) << zelle;
        EXPECT_EQ(c[zelle]["fg"], "FF1F6F5C") << zelle;
        EXPECT_FALSE(c[zelle]["wrap"]) << zelle;
        EXPECT_EQ(c[zelle]["vertical"], nullptr) << zelle;
        EXPECT_EQ(s["widths"][std::string(1, char('A' + i))], i == 0 ? 18 : 15);
    }
    EXPECT_TRUE(s["heights"].empty());

    // Code point order; one row for both "Haus B", coloured by the first one met (id 2).
    struct Zeile {
        json werte;  // A to I
        const char* farbe;
    };
    // "Haus 10" comes before "Haus 2" because the character 1 sorts before 2, and small letters
    // follow all capitals. "Haus B" shows 7 nights, since the second of its rows has none.
    const std::vector<Zeile> erwartet{
        {{"Haus 10", 1, 7, 0, 0, 0, 0, 0, 0}, "FFFFFFFF"},
        {{"Haus 2", 1, 7, 0, 0, 0, 0, 0, 0}, "FFFFFFFF"},
        {{"Haus A", 1, 7, 0, 0, 0, 0, 0, 0}, "FF2563A8"},
        {{"Haus B", 2, 7, 1234.56, 2.3, 1.0, 3, 12.5, 7.25}, "FFB45309"},
        {{"haus b", 1, 7, 0, 0, 0, 0, 0, 0}, "FFFFFFFF"},
    };
    for (size_t i = 0; i < erwartet.size(); ++i) {
        const std::string r = std::to_string(4 + i);
        for (int k = 0; k < 9; ++k) {
            const std::string zelle = std::string(1, char('A' + k)) + r;
            EXPECT_EQ(c[zelle]["value"], erwartet[i].werte[k]) << zelle;
            // The first three columns (name, bookings, nights) have no number format; the amounts
            // start at index 3, column D.
            EXPECT_EQ(c[zelle]["format"],
                      k >= 3 ? "#,##0.00 \"€\";[Red]-#,##0.00 \"€\"" : "General")
                << zelle;
            EXPECT_EQ(c[zelle]["bottom"]["style"], nullptr) << zelle;
        }
        EXPECT_EQ(c["A" + r]["fg"], erwartet[i].farbe) << r;
        EXPECT_TRUE(c["A" + r]["bold"]) << r;
        EXPECT_EQ(c["A" + r]["color"], "FFFFFFFF") << r;
    }
    EXPECT_FALSE(c.contains("A9"));
    EXPECT_EQ(s["freeze"], nullptr);
    EXPECT_EQ(s["filter"], nullptr);
    EXPECT_EQ(s["print_rows"], nullptr);
    EXPECT_FALSE(s["fit"]);
}

TEST(ExportExcel, EineZeileMitEigenemLeser) {
    std::vector<Exportzeile> z{zeile(7, "Seeblick", 1)};
    z[0].naechte = std::monostate{};
    z[0].miete = 99.5;
    const std::string bytes = export_excel::erstellen(z, "Abgeschlossene Buchungen", FARBEN);

    json m = testhilfe::openpyxl_auslesen(bytes);
    ASSERT_TRUE(m.is_object());
    json c = m["sheets"][0]["cells"];
    // The word is the same for a single booking; there is no singular form here.
    EXPECT_EQ(c["A2"]["value"], "Erstellt am 15.06.2025 · 1 Buchungen");
    EXPECT_EQ(c["G5"]["value"], nullptr);
    // With one booking the range starts and ends in the same row.
    EXPECT_EQ(c["G6"]["value"], "=SUM(G5:G5)");
    EXPECT_EQ(c["AA6"]["value"], "=SUM(AA5:AA5)");
    EXPECT_EQ(m["sheets"][0]["filter"], "A4:AD5");
    EXPECT_EQ(m["sheets"][1]["cells"]["C4"]["value"], 0) << "no nights add 0";

    const auto wb = xlsx::Workbook::from_memory(bytes);
    ASSERT_EQ(wb.worksheets().size(), 2u);
    EXPECT_EQ(wb.worksheets()[0].title(), "Abgeschlossene Buchungen");
    EXPECT_EQ(wb.worksheets()[1].title(), "Summen je Haus");
    const auto rows = wb.worksheets()[0].rows();
    // Title, creation line, an empty row, headings, one booking and the sums. The reader keeps the
    // empty row, so index r stands for sheet row r + 1; rows[3][19] is cell T4.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(std::get<std::string>(rows[0][0]), "Abgeschlossene Buchungen");
    EXPECT_EQ(std::get<std::string>(rows[1][0]), "Erstellt am 15.06.2025 · 1 Buchungen");
    EXPECT_EQ(std::get<std::string>(rows[3][19]), "NK-Vorauszahlung");
    // std::get throws if the cell holds another kind, so these lines check the type along with the
    // value.
    EXPECT_EQ(std::get<std::int64_t>(rows[4][0]), 7);
    EXPECT_EQ(std::get<xlsx::DateTime>(rows[4][4]).date, (text::Date{2025, 6, 1}));
    // Index 6 is column G: nights that were never given are read back as empty, not as 0.
    EXPECT_TRUE(xlsx::is_empty(rows[4][6]));
    EXPECT_EQ(std::get<std::string>(rows[5][0]), "Summe");
    // This reader returns the result saved beside a formula. The export therefore has to write the
    // computed sum too, or programs that do not calculate would find no value in P6.
    EXPECT_EQ(std::get<double>(rows[5][15]), 99.5) << "the sum formula's stored result";
}
