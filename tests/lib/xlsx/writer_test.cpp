// The writer's files read back by openpyxl and by our own reader; its temporary folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <limits>

#include "lib/xlsx/reader.hpp"
#include "lib/xlsx/writer.hpp"
#include "lib/xlsx/zip_archive.hpp"
#include "tests/hilfe/openpyxl.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The empty second brace leaves the time of day at zero, which is why the date cell later reads
// back as 2024-02-29T00:00:00.
xlsx::DateTime tag(int y, int m, int d) {
    return {{y, m, d}, {}};
}

// With rows in order, the sheet's settings come before its rows (they name rows up to 3).
std::string beispiel(xlsx::WriterOptions o = {}) {
    // Both modes write the same cells and settings; what differs is when the settings and the
    // height of row 0 are given. Tests can therefore compare the two resulting files with each
    // other.
    xlsx::Writer w(o);
    xlsx::Sheet a = w.add_sheet("Erstes Blatt");
    xlsx::Sheet b = w.add_sheet("Zweites");
    xlsx::Style stark;
    stark.bold = true;
    stark.font_size = 14;
    // Black has the value 0, which a writer could mistake for "no colour given"; it must still
    // arrive in the file as FF000000.
    stark.font_color = 0x000000;
    stark.fill = 0x1F6F5C;
    stark.bottom = {xlsx::Line::thin, 0xDDD6C8};
    stark.wrap = true;
    stark.vertical_center = true;
    const xlsx::Format rot = w.format(stark);
    xlsx::Style tag_stil;
    tag_stil.top = {xlsx::Line::medium, 0x123456};
    tag_stil.number_format = "DD.MM.YYYY";
    const xlsx::Format datum = w.format(tag_stil);
    EXPECT_EQ(w.format(stark), rot) << "one format per style";
    // A lambda, because the same settings run either before the first row or after the last. Rows
    // and columns count from zero and the row comes first: freeze_panes(1, 2) reads back as C2,
    // and autofilter(0, 0, 2, 3) as A1:D3.
    const auto einstellungen = [&] {
        a.set_column_width(0, 0, 7);
        a.set_column_width(1, 3, 26);
        a.freeze_panes(1, 2);
        a.autofilter(0, 0, 2, 3);
        a.repeat_rows(0, 0);
        a.set_landscape();
        a.set_paper(9);
        a.fit_to_pages(1, 0);
    };
    if (o.rows_in_order) einstellungen();
    a.write(0, 0, std::string("=1+1"));
    // The literal is cut into pieces because a hex escape swallows all hex digits that follow:
    // "\x01b" in one piece would be the single character 0x1B instead of 0x01 and the letter b.
    a.write(0, 1,
            std::string("a\x01"
                        "b\x1f"
                        "c\td\ne"),
            rot);
    // This is the last chance for the height of row 0 in this mode: once row 1 is begun, row 0 is
    // left behind and set_row_height would throw.
    if (o.rows_in_order) a.set_row_height(0, 32);
    a.write(1, 0, std::int64_t{42});
    a.write(1, 1, -15.5);
    a.write(1, 2, true);
    a.write(1, 3, tag(2024, 2, 29), datum);
    a.write(2, 0, xlsx::Value(), rot);  // styled: stays
    a.write(2, 1, xlsx::Value());       // unstyled: nothing
    // The 42 is the result stored next to the formula. Our reader returns this number, while
    // openpyxl shows the formula text.
    a.write_formula(3, 0, "=SUM(A2:A2)", 42);
    // texts whose spaces or characters a writer may lose or mangle
    int spalte = 0;
    // Six texts side by side in the fifth row, A5 to F5; later checks look up A5 and B5 by these
    // names.
    for (const char* t : {" vorne", "hinten ", "  ", "<a & b> \"c\" 'd'", "Größe 5 €", "x\r\ny"})
        a.write(4, spalte++, std::string(t));
    if (!o.rows_in_order) {
        a.set_row_height(0, 32);
        einstellungen();
    }
    b.write(0, 0, std::string("zwei"));
    return w.finish();
}

}  // namespace

TEST(XlsxWriter, ColumnNames) {
    // The pairs sit where the name grows longer: 25 is Z and 26 is AA, 701 is ZZ and 702 is AAA.
    // In between, 29 is 26 + 3 and so AD.
    const std::pair<int, const char*> faelle[] = {{0, "A"},   {25, "Z"},   {26, "AA"},
                                                  {29, "AD"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto& [n, name] : faelle) EXPECT_EQ(xlsx::column_name(n), name) << n;
}

TEST(XlsxWriter, ParseRgb) {
    EXPECT_EQ(xlsx::parse_rgb("1F6F5C"), 0x1F6F5Cu);
    EXPECT_EQ(xlsx::parse_rgb("#ffffff"), 0xFFFFFFu);
    // Exactly six hex digits are accepted, after at most one '#'. Any other text gives an empty
    // result, not an exception.
    for (const char* falsch : {"", "#", "12345", "1234567", "12345g", "##123456"})
        EXPECT_FALSE(xlsx::parse_rgb(falsch)) << falsch;
}

TEST(XlsxWriter, OpenpyxlReadsCellsStylesAndSheetSettings) {
    json m = testhilfe::openpyxl_auslesen(beispiel());
    ASSERT_TRUE(m.is_object());
    EXPECT_EQ(m["active"], "Erstes Blatt");
    ASSERT_EQ(m["sheets"].size(), 2u);
    EXPECT_EQ(m["sheets"][1]["title"], "Zweites");
    json s = m["sheets"][0];  // a missing key reads as null
    json& c = s["cells"];

    EXPECT_EQ(c["A1"]["value"], "=1+1");
    EXPECT_EQ(c["A1"]["type"], "s") << "a text never becomes a formula";
    EXPECT_EQ(c["A4"]["value"], "=SUM(A2:A2)");
    EXPECT_EQ(c["A2"]["value"], 42);
    EXPECT_EQ(c["B2"]["value"], -15.5);
    EXPECT_EQ(c["C2"]["value"], true);
    EXPECT_EQ(c["D2"]["value"], "2024-02-29T00:00:00");
    EXPECT_EQ(c["D2"]["format"], "DD.MM.YYYY");
    // A colour is given as 0xRRGGBB and stored with a leading FF for full opacity, so 0x123456
    // becomes FF123456.
    EXPECT_EQ(c["D2"]["top"], (json{{"style", "medium"}, {"color", "FF123456"}}));
    // The contains checks must come before any c["A3"] or c["B3"]: operator[] on a json that is
    // not const adds a missing key as null, and contains would then find it.
    EXPECT_TRUE(c.contains("A3")) << "styled blank";
    EXPECT_FALSE(c.contains("B3")) << "unstyled blank";
    EXPECT_EQ(c["A3"]["value"], nullptr);

    // r is const, and nlohmann's const operator[] must not be given a missing key. The helper
    // therefore has to supply every field read below, with null where nothing is set.
    const json& r = c["B1"];
    EXPECT_TRUE(r["bold"]);
    EXPECT_EQ(r["size"], 14);
    EXPECT_EQ(r["color"], "FF000000") << "black is a colour, not 'unset'";
    EXPECT_EQ(r["pattern"], "solid");
    EXPECT_EQ(r["fg"], "FF1F6F5C");
    EXPECT_EQ(r["bottom"], (json{{"style", "thin"}, {"color", "FFDDD6C8"}}));
    EXPECT_EQ(r["top"]["style"], nullptr);
    EXPECT_TRUE(r["wrap"]);
    EXPECT_EQ(r["vertical"], "center");
    // control characters are written escaped (_x0001_), tab and line break as they are
    EXPECT_TRUE(r["value"].get<std::string>().starts_with("a_x0001_b")) << r["value"];
    EXPECT_TRUE(r["value"].get<std::string>().ends_with("c\td\ne")) << r["value"];

    // The range set over columns 1 to 3 reads back as one entry each for B, C and D.
    EXPECT_EQ(s["widths"], (json{{"A", 7.0}, {"B", 26.0}, {"C", 26.0}, {"D", 26.0}}));
    EXPECT_EQ(s["heights"]["1"], 32);
    EXPECT_EQ(s["freeze"], "C2");
    EXPECT_EQ(s["filter"], "A1:D3");
    EXPECT_EQ(s["print_rows"], "$1:$1");
    EXPECT_EQ(s["orientation"], "landscape");
    EXPECT_EQ(s["paper"], 9);
    EXPECT_TRUE(s["fit"]);
    EXPECT_TRUE(s["fit_width"] == 1 || s["fit_width"] == nullptr) << "1 is the default";
    EXPECT_EQ(s["fit_height"], 0);
}

TEST(XlsxWriter, RowsInOrderReadBackAsTheWholeSheetDoes) {
    const std::string gesamt = beispiel(), der_reihe_nach = beispiel({.rows_in_order = true});
    const json m = testhilfe::openpyxl_auslesen(gesamt);
    ASSERT_TRUE(m.is_object());
    EXPECT_EQ(testhilfe::openpyxl_auslesen(der_reihe_nach), m);
    // Equality alone would also hold if both modes lost the outer spaces in the same way, so two
    // of the texts are checked by value.
    EXPECT_EQ(m["sheets"][0]["cells"]["A5"]["value"], " vorne");
    EXPECT_EQ(m["sheets"][0]["cells"]["B5"]["value"], "hinten ");

    // Puts the rows of all sheets into one list, so a row missing from either sheet shows up in
    // the comparison.
    const auto zeilen = [](const std::string& bytes) {
        std::vector<std::vector<xlsx::Value>> out;
        const auto wb = xlsx::Workbook::from_memory(bytes);
        for (const auto& ws : wb.worksheets())
            for (auto& z : ws.rows()) out.push_back(std::move(z));
        return out;
    };
    EXPECT_EQ(zeilen(der_reihe_nach), zeilen(gesamt));
}

TEST(XlsxWriter, OwnReaderReadsTheValues) {
    const auto wb = xlsx::Workbook::from_memory(beispiel());
    ASSERT_EQ(wb.worksheets().size(), 2u);
    const auto rows = wb.worksheets()[0].rows();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(std::get<std::string>(rows[0][0]), "=1+1");
    // std::get throws when the variant holds another type, so these lines also check that 42 comes
    // back as an integer and -15.5 as a double.
    EXPECT_EQ(std::get<std::int64_t>(rows[1][0]), 42);
    EXPECT_EQ(std::get<double>(rows[1][1]), -15.5);
    EXPECT_EQ(std::get<bool>(rows[1][2]), true);
    EXPECT_EQ(std::get<xlsx::DateTime>(rows[1][3]), tag(2024, 2, 29));
    EXPECT_EQ(std::get<std::int64_t>(rows[3][0]), 42) << "the stored result of the formula";
}

// The workbook is built in memory: nothing lands in the temporary folder, on any path.
TEST(XlsxWriter, WritesNoFiles) {
    const platform::TempDir tmp;
    const char* vorher = ::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer only tells whether the variable was set at all, so an unset one is removed again
    // instead of being left empty.
    const std::string alt = vorher ? vorher : "";
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    const auto leer = [&] { return fs::is_empty(tmp.path()); };
    {
        // The inner block destroys the writer before the last look at the folder. A writer can be
        // finished once; a second finish throws.
        xlsx::Writer w;
        w.add_sheet("A").write(0, 0, std::string("x"));
        EXPECT_TRUE(leer());
        EXPECT_FALSE(w.finish().empty());
        EXPECT_THROW(w.finish(), xlsx::WriteError);
    }
    {
        // This writer is never finished: both calls fail, and its destructor runs with the
        // workbook still open.
        xlsx::Writer w;
        EXPECT_THROW(w.add_sheet("a/b?"), xlsx::WriteError);
        EXPECT_THROW(w.add_sheet("A").write(0, 0, xlsx::CellError{"#N/A"}), xlsx::WriteError);
    }
    EXPECT_TRUE(leer());
    if (vorher)
        ::setenv("TMPDIR", alt.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

// Values a workbook cannot carry as they are still leave a file that opens and reads back.
TEST(XlsxWriter, OddValuesReadBackAsWritten) {
    xlsx::Writer w({.rows_in_order = true});
    xlsx::Sheet s = w.add_sheet("Ränder");
    // Left is what is written, right what must come back. "_x0041_" looks like an escape and would
    // turn into "A" if written unescaped. The lone byte C3 becomes U+FFFD. NaN and infinity have
    // no number in the format and become #NUM!. -9007199254740993 is -(2^53 + 1), which a double
    // cannot hold, so it reads back as -2^53. The two dates lie on either side of 29 February
    // 1900, a day that Excel's calendar counts although it never existed.
    const std::pair<xlsx::Value, xlsx::Value> faelle[] = {
        {std::string("_x0041_ bleibt"), std::string("_x0041_ bleibt")},
        {std::string("_x00_ und _X"), std::string("_x00_ und _X")},
        {std::string("kaputt \xC3 UTF-8"), std::string("kaputt \xEF\xBF\xBD UTF-8")},
        {std::string("x\r\ny"), std::string("x\r\ny")},
        {std::numeric_limits<double>::quiet_NaN(), xlsx::CellError{"#NUM!"}},
        {std::numeric_limits<double>::infinity(), xlsx::CellError{"#NUM!"}},
        {std::int64_t{-9007199254740993}, std::int64_t{-9007199254740992}},
        {xlsx::DateTime{{1900, 1, 1}, {}}, xlsx::DateTime{{1900, 1, 1}, {}}},
        {xlsx::DateTime{{1900, 3, 1}, {12, 30, 0, 0}},
         xlsx::DateTime{{1900, 3, 1}, {12, 30, 0, 0}}},
    };
    // A workbook stores a date as a serial number, and its number format tells a reader that it is
    // a date; without one the date cases would come back as plain numbers.
    xlsx::Style tag;
    tag.number_format = "DD.MM.YYYY hh:mm";
    const xlsx::Format datum = w.format(tag);
    int zeile = 0;
    // Case i goes to row i, column 1. Column 0 stays blank, so each row reads back with two values
    // and the tested one at index 1. After the loop, zeile names the next free row.
    for (const auto& [rein, _] : faelle)
        s.write(zeile++, 1, rein,
                std::holds_alternative<xlsx::DateTime>(rein) ? datum : xlsx::Format());
    // within the row being written any order goes, and a later value wins
    s.write(zeile, 3, std::string("c"));
    s.write(zeile, 1, std::string("a"));
    s.write(zeile, 3, std::string("d"));
    s.write(zeile, 2, std::string("b"));
    // A sheet has 16384 columns, so 20000 is beyond the last. The refused call leaves the row as
    // it was, which the comparison of the last row confirms.
    EXPECT_THROW(s.write(zeile, 20000, std::string("x")), xlsx::WriteError) << "no such column";
    EXPECT_THROW(s.write(0, 0, std::string("zurück")), xlsx::WriteError) << "row left behind";
    EXPECT_THROW(s.set_row_height(0, 20), xlsx::WriteError) << "row left behind";
    // Column widths name no row and are accepted after rows have been written, even with rows in
    // order.
    s.set_column_width(0, 3, 12);
    s.set_column_width(2, 2, 30);  // inside the range before: the file's ranges must not overlap
    // Sheet names must differ by more than upper and lower case, and this holds for Ä and ä too.
    // The limit is 31 characters, so 32 are refused.
    EXPECT_THROW(w.add_sheet("RÄNDER"), xlsx::WriteError) << "the same name";
    EXPECT_THROW(w.add_sheet(std::string(32, 'x')), xlsx::WriteError) << "too long";
    const std::string bytes = w.finish();
    EXPECT_THROW(s.write(zeile, 1, std::string("danach")), xlsx::WriteError);

    const auto rows = xlsx::Workbook::from_memory(bytes).worksheets()[0].rows();
    ASSERT_EQ(rows.size(), std::size(faelle) + 1);
    // Column A was never written and reads as an empty value. The cells come out in column order
    // although they were written as 3, 1, 3, 2, and "d" has replaced "c".
    EXPECT_EQ(rows.back(),
              (std::vector<xlsx::Value>{{}, std::string("a"), std::string("b"), std::string("d")}));
    for (size_t i = 0; i < std::size(faelle); ++i) {
        ASSERT_EQ(rows[i].size(), 2u) << i;
        EXPECT_EQ(rows[i][1], faelle[i].second) << i;
    }
    const json m = testhilfe::openpyxl_auslesen(bytes);
    EXPECT_EQ(m["sheets"][0]["widths"], (json{{"A", 12.0}, {"B", 12.0}, {"C", 30.0}, {"D", 12.0}}));
    // openpyxl gives the widths column by column, so overlapping ranges could go unnoticed there;
    // the sheet's XML shows the ranges themselves. It counts columns from 1: columns 0 and 1 are
    // min 1, max 2.
    xlsx::ZipArchive zip(std::make_shared<const std::string>(bytes), 1 << 20);
    const auto blatt = zip.read("xl/worksheets/sheet1.xml");
    ASSERT_TRUE(blatt);
    EXPECT_NE(blatt->find("<cols><col min=\"1\" max=\"2\" width=\"12\" customWidth=\"1\"/>"
                          "<col min=\"3\" max=\"3\" width=\"30\" customWidth=\"1\"/>"
                          "<col min=\"4\" max=\"4\" width=\"12\" customWidth=\"1\"/></cols>"),
              std::string::npos)
        << "ranges that do not overlap";
}

TEST(XlsxWriter, AnEmptyWorkbookHasOneSheet) {
    // The format demands at least one sheet, so finish must supply one when none was added.
    xlsx::Writer w;
    const auto wb = xlsx::Workbook::from_memory(w.finish());
    EXPECT_EQ(wb.worksheets().size(), 1u);
}
