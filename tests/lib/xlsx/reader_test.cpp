// The reader against workbooks from two independent writers (libxlsxwriter here,
// openpyxl through a script) and against hand-made and broken containers.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "lib/xlsx/reader.hpp"
#include "tests/hilfe/pfade.hpp"

namespace fs = std::filesystem;
using xlsx::CellError;
using xlsx::DateTime;
using xlsx::Time;
using xlsx::Value;

namespace {

// Owns a directory for one test and removes it with everything in it at scope end, also when a
// failed ASSERT returns early.
struct TempDir {
    fs::path path;
    TempDir() {
        // The process id keeps parallel test runs apart, the object's address keeps two live
        // TempDirs within one process apart.
        path = fs::temp_directory_path() / ("xlsx_test_" + std::to_string(::getpid()) + "_" +
                                            std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Reads the file byte for byte; binary mode prevents newline translation, which would corrupt a
// ZIP. A file that can't be opened gives an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A ZIP container with the given parts, written by libzip.
std::string make_zip(const fs::path& file, const std::map<std::string, std::string>& parts) {
    int err = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    for (const auto& [name, content] : parts) {
        // The last argument 0 leaves the buffer with the caller: libzip keeps only the pointer and
        // reads the bytes in zip_close. That works because content refers into parts, which
        // outlives the call.
        zip_source_t* s = zip_source_buffer(z, content.data(), content.size(), 0);
        zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE);
    }
    // The archive is written to disk here, so slurp has to come after it.
    EXPECT_EQ(zip_close(z), 0);
    return slurp(file);
}

// Takes row as the sheet's number, from 1, but col as an index from 0, so C5 is (5, 2). Outside
// the read rows or beyond a row's end it returns an empty Value, so a missing cell and a stored
// empty one compare equal.
Value at(const std::vector<xlsx::Row>& rows, int row, int col) {
    // Zero and negative rows must be caught before the cast to size_t, which would turn them into
    // huge numbers.
    if (row < 1 || static_cast<size_t>(row) > rows.size()) return {};
    const auto& r = rows[static_cast<size_t>(row) - 1];
    return static_cast<size_t>(col) < r.size() ? r[static_cast<size_t>(col)] : Value{};
}

DateTime dt(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    return DateTime{text::Date{y, m, d}, Time{hh, mm, ss, 0}};
}

struct CellCase {
    int row, col;
    Value expected;
};

// Equality covers the type held as well as the number: an expected std::int64_t 42 isn't met by a
// double 42.0, hence the explicit casts in the tables.
void expect_cells(const std::vector<xlsx::Row>& rows, const std::vector<CellCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(at(rows, c.row, c.col), c.expected) << "row " << c.row << " col " << c.col;
    }
}

// Workbook written by libxlsxwriter; constant_memory makes it use inline strings.
std::string write_with_libxlsxwriter(const fs::path& file, bool inline_strings) {
    lxw_workbook_options opt{};
    // In constant memory mode libxlsxwriter flushes a row once a later one is begun, so the cells
    // of each sheet below have to be written in ascending row order.
    opt.constant_memory = inline_strings ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(file.c_str(), &opt);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Buchungen Haus Nord");
    lxw_worksheet* ws2 = workbook_add_worksheet(wb, "Zweites");
    // Placed between worksheets on purpose: the reader has to leave it out, so that Drittes is at
    // index 2 of worksheets() and not at 3.
    lxw_chartsheet* cs = workbook_add_chartsheet(wb, "Diagramm");
    lxw_worksheet* ws3 = workbook_add_worksheet(wb, "Drittes");

    lxw_format* d = workbook_add_format(wb);
    format_set_num_format(d, "dd.mm.yyyy");
    lxw_format* builtin_dt = workbook_add_format(wb);
    // A format given by its built-in number has no format text of its own in the file, so the
    // reader must know 22 as a date with time.
    format_set_num_format_index(builtin_dt, 22);
    lxw_format* hm = workbook_add_format(wb);
    format_set_num_format(hm, "hh:mm");
    lxw_format* elapsed = workbook_add_format(wb);
    format_set_num_format(elapsed, "[h]:mm");
    lxw_format* quoted = workbook_add_format(wb);
    // The only date letters stand inside quotes (d, y, s) and inside the bracketed colour (d). A
    // search for letters that ignored quoting would turn 2.5 into a date.
    format_set_num_format(quoted, "0.0 \"days\";[Red]-0.0");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);

    worksheet_write_string(ws, 0, 0, "Mieter", nullptr);
    worksheet_write_string(ws, 0, 1, "Café\nzweite Zeile", nullptr);
    // libxlsxwriter counts rows and columns from 0, the expectations count rows from 1: this cell,
    // A2, is {2, 0, 42} there.
    worksheet_write_number(ws, 1, 0, 42, nullptr);
    worksheet_write_number(ws, 1, 1, 1.5, nullptr);
    // Too large for 32 bits, yet a whole number, so it is expected back as std::int64_t without
    // loss.
    worksheet_write_number(ws, 1, 2, 31612345678.0, nullptr);
    worksheet_write_boolean(ws, 1, 3, 1, nullptr);
    worksheet_write_boolean(ws, 1, 4, 0, nullptr);
    // The library doesn't calculate formulas; the 3 passed here is stored as the result, and that
    // is what the reader returns.
    worksheet_write_formula_num(ws, 1, 5, "=B2*2", nullptr, 3);
    worksheet_write_formula_str(ws, 1, 6, "=A1&\"!\"", nullptr, "Mieter!");
    // row 3 (index 2) left empty
    lxw_datetime day{2024, 8, 2, 0, 0, 0};
    worksheet_write_datetime(ws, 3, 0, &day, d);
    lxw_datetime moment{2023, 7, 14, 9, 30, 15};
    worksheet_write_datetime(ws, 3, 1, &moment, builtin_dt);
    // A fraction of a day without whole days: 0.75 * 24 = 18, expected as a Time of 18:00 and not
    // as a DateTime.
    worksheet_write_number(ws, 3, 2, 0.75, hm);
    worksheet_write_number(ws, 3, 3, 1.5, elapsed);
    worksheet_write_number(ws, 3, 4, 2.5, quoted);
    worksheet_write_number(ws, 3, 5, 1, d);   // the first day of the 1900 system
    worksheet_write_number(ws, 3, 6, 59, d);  // the day before the phantom 29 February
    worksheet_write_number(ws, 3, 7, 61, d);
    lxw_rich_string_tuple f1{nullptr, const_cast<char*>("fett ")};
    lxw_rich_string_tuple f2{bold, const_cast<char*>("und")};
    lxw_rich_string_tuple f3{nullptr, const_cast<char*>(" normal")};
    // The library finds the end of the fragments by the closing null pointer. The reader joins the
    // three into one string and drops the bold.
    lxw_rich_string_tuple* rich[] = {&f1, &f2, &f3, nullptr};
    worksheet_write_rich_string(ws, 4, 2, rich, nullptr);  // A5, B5 empty; C5 rich
    worksheet_write_number(ws, 4, 4, -0.00001, nullptr);

    // Cell B3, with nothing in the two rows above; the sheet must still come back with three rows
    // so that indexes match row numbers.
    worksheet_write_string(ws2, 2, 1, "zwei", nullptr);
    worksheet_write_string(ws3, 0, 0, "drei", nullptr);

    lxw_chart* chart = workbook_add_chart(wb, LXW_CHART_BAR);
    chart_add_series(chart, nullptr, "='Zweites'!$A$1:$A$2");
    chartsheet_set_chart(cs, chart);
    // Closing writes the file and frees the workbook with its sheets and formats, so none of the
    // pointers above may be used afterwards.
    EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
    return slurp(file);
}

}  // namespace

TEST(XlsxReader, ReadsLibxlsxwriterWorkbooks) {
    // Both ways of storing text must give the same values, so one table of expectations serves
    // both runs.
    for (const bool inline_strings : {false, true}) {
        SCOPED_TRACE(inline_strings ? "inline strings" : "shared strings");
        TempDir tmp;
        const auto wb = xlsx::Workbook::from_memory(
            write_with_libxlsxwriter(tmp.path / "lxw.xlsx", inline_strings));
        ASSERT_EQ(wb.worksheets().size(), 3u);
        EXPECT_EQ(wb.worksheets()[0].title(), "Buchungen Haus Nord");
        EXPECT_EQ(wb.worksheets()[1].title(), "Zweites");
        EXPECT_EQ(wb.worksheets()[2].title(), "Drittes");
        EXPECT_FALSE(wb.date1904());

        const auto rows = wb.worksheets()[0].rows();
        // ASSERT and not EXPECT, because the lines below index into rows directly.
        ASSERT_EQ(rows.size(), 5u);
        // Row 3 was never written. A row without cells and a row of empty cells are both accepted.
        EXPECT_TRUE(rows[2].empty() || std::all_of(rows[2].begin(), rows[2].end(), xlsx::is_empty));
        expect_cells(rows, {
                               {1, 0, std::string("Mieter")},
                               {1, 1, std::string("Café\nzweite Zeile")},
                               {2, 0, std::int64_t{42}},
                               {2, 1, 1.5},
                               {2, 2, std::int64_t{31612345678}},
                               {2, 3, true},
                               {2, 4, false},
                               {2, 5, std::int64_t{3}},
                               {2, 6, std::string("Mieter!")},
                               {4, 0, dt(2024, 8, 2)},
                               {4, 1, dt(2023, 7, 14, 9, 30, 15)},
                               {4, 2, Time{18, 0, 0, 0}},
                               {4, 3, 1.5},  // elapsed time stays a number
                               {4, 4, 2.5},  // "days" in quotes is no date format
                               {4, 5, dt(1900, 1, 1)},
                               {4, 6, dt(1900, 2, 28)},
                               {4, 7, dt(1900, 3, 1)},
                               {5, 0, Value{}},
                               {5, 2, std::string("fett und normal")},
                               {5, 4, -0.00001},
                           });
        const auto second = wb.worksheets()[1].rows();
        ASSERT_EQ(second.size(), 3u);
        EXPECT_EQ(at(second, 3, 1), Value(std::string("zwei")));

        // A window of rows keeps the sheet's numbering; stopping early is honoured.
        const auto window = wb.worksheets()[0].rows(3, 4);
        ASSERT_EQ(window.size(), 2u);
        EXPECT_EQ(window[1][0], Value(dt(2024, 8, 2)));
        int seen = 0;
        // A last row of 0 sets no upper end. The callback returns true for row 1 and false for row
        // 2, so seen stops at 2 although the sheet has five rows.
        wb.worksheets()[0].each_row(1, 0, [&](int n, const xlsx::Row&) {
            EXPECT_EQ(n, ++seen);
            return n < 2;
        });
        EXPECT_EQ(seen, 2);
        // A start beyond the last row, 5, gives an empty result and no exception.
        EXPECT_EQ(wb.worksheets()[0].rows(7).size(), 0u);
    }
}

TEST(XlsxReader, ReadsOpenpyxlWorkbooks) {
    TempDir tmp;
    const std::string cmd = std::string("/usr/bin/python3 ") + testhilfe::quelle() +
                            "/tests/lib/xlsx/openpyxl_fixture.py " +
                            (tmp.path / "o.xlsx").string() + " " + (tmp.path / "m.xlsx").string();
    // A non-zero status means that the script failed and the workbooks may be missing, so the test
    // stops here.
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    const auto wb = xlsx::Workbook::from_file((tmp.path / "o.xlsx").string());
    ASSERT_EQ(wb.worksheets().size(), 3u);
    EXPECT_EQ(wb.worksheets()[0].title(), "Gäste");
    EXPECT_EQ(wb.worksheets()[1].title(), "Zweites Blatt");
    const auto rows = wb.worksheets()[0].rows();
    ASSERT_EQ(rows.size(), 5u);
    // Row 4 has no cells but keeps its place, otherwise row 5 would move up to index 3.
    EXPECT_TRUE(rows[3].empty());
    // A row reaches as far as its last cell: the text in column H, index 7, makes it 8 wide.
    EXPECT_EQ(rows[4].size(), 8u);
    expect_cells(rows, {
                           {1, 0, std::string("Name")},
                           {2, 0, std::string("Ömer  Çelik\nzweite Zeile")},
                           {2, 1, dt(2024, 5, 1, 14, 30, 5)},
                           {2, 2, std::int64_t{31612345678}},
                           {2, 3, 1.25},
                           {2, 4, true},
                           {2, 5, false},
                           {2, 6, Value{}},  // formula without a stored result
                           {3, 0, Value{}},
                           {3, 1, dt(1900, 1, 1)},
                           {3, 2, Time{6, 15, 0, 0}},
                           {3, 3, std::int64_t{12345}},
                           {3, 4, dt(2024, 2, 29)},
                           {3, 5, 0.5},  // a percentage is no date
                           {5, 7, std::string("weit")},
                       });
    EXPECT_EQ(at(wb.worksheets()[1].rows(), 1, 0), Value(std::int64_t{-7}));
    EXPECT_TRUE(wb.worksheets()[2].rows().empty());

    const auto mac = xlsx::Workbook::from_file((tmp.path / "m.xlsx").string());
    // The second workbook counts days from 1904. Its first cell comes out as noon on 1 May 2024
    // only if that flag reaches the date conversion; the plain 1.5 below it must stay unaffected.
    EXPECT_TRUE(mac.date1904());
    const auto mrows = mac.worksheets()[0].rows();
    EXPECT_EQ(at(mrows, 1, 0), Value(dt(2024, 5, 1, 12)));
    EXPECT_EQ(at(mrows, 2, 0), Value(1.5));
}

TEST(XlsxReader, ReadsHandWrittenParts) {
    // Prefixed namespaces, rows and cells without references, error and ISO date
    // cells, escaped characters and phonetic runs, parts found through relationships.
    const std::string rels =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/book/main.xml"/></Relationships>)";
    const std::string book_rels =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="a" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="sheets/s.xml"/>)"
        R"(<Relationship Id="b" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="../strings.xml"/>)"
        R"(<Relationship Id="c" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="sheets/t.xml"/></Relationships>)";
    // The order of the sheet elements decides, not sheetId or the order of the relationships. Zwei
    // comes first and leads through id c to t.xml, which holds the 7. The prefix rel shows that
    // the namespace counts and not the usual r.
    const std::string book =
        R"(<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<x:sheets><x:sheet name="Zwei" sheetId="2" rel:id="c"/><x:sheet name="Eins" sheetId="1" rel:id="a"/></x:sheets></x:workbook>)";
    // _x000D_ stands for a carriage return. The second entry joins its two runs to "Yama da" and
    // leaves out the phonetic text; the third consists of blanks alone and must not be trimmed.
    const std::string strings =
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<si><t>Zeile_x000D_Ende</t></si>)"
        R"(<si><r><t xml:space="preserve">Yama </t></r><r><t>da</t></r><rPh sb="0" eb="1"><t>ヤマダ</t></rPh></si>)"
        R"(<si><t xml:space="preserve">  </t></si></sst>)";
    // Rows and cells without a reference follow their predecessor: the first two rows are 1 and 2,
    // r="5" then jumps, and the cells after C5 become D5 and E5. 1E3 is expected as a double
    // because of its exponent, and the twenty nines as 1e20 because they don't fit into
    // std::int64_t.
    const std::string sheet =
        R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)"
        R"(<x:row><x:c t="s"><x:v>0</x:v></x:c><x:c t="s"><x:v>1</x:v></x:c><x:c t="s"><x:v>2</x:v></x:c></x:row>)"
        R"(<x:row><x:c t="e"><x:v>#DIV/0!</x:v></x:c><x:c t="d"><x:v>2024-03-05T10:20:30</x:v></x:c>)"
        R"(<x:c t="d"><x:v>2024-03-06</x:v></x:c><x:c t="str"><x:f>A1</x:f><x:v>x</x:v></x:c></x:row>)"
        R"(<x:row r="5"><x:c r="C5" t="inlineStr"><x:is><x:t>c5</x:t></x:is></x:c><x:c><x:v>1E3</x:v></x:c><x:c><x:v>99999999999999999999</x:v></x:c></x:row>)"
        R"(</x:sheetData></x:worksheet>)";
    const std::string sheet2 =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1"><v>7</v></c></row></sheetData></worksheet>)";
    TempDir tmp;
    const auto wb = xlsx::Workbook::from_memory(
        make_zip(tmp.path / "h.xlsm", {
                                          {"_rels/.rels", rels},
                                          {"book/main.xml", book},
                                          {"book/_rels/main.xml.rels", book_rels},
                                          {"strings.xml", strings},
                                          {"book/sheets/s.xml", sheet},
                                          {"book/sheets/t.xml", sheet2},
                                      }));
    ASSERT_EQ(wb.worksheets().size(), 2u);
    EXPECT_EQ(wb.worksheets()[0].title(), "Zwei");
    EXPECT_EQ(at(wb.worksheets()[0].rows(), 1, 0), Value(std::int64_t{7}));
    const auto rows = wb.worksheets()[1].rows();
    ASSERT_EQ(rows.size(), 5u);
    expect_cells(rows, {
                           {1, 0, std::string("Zeile\rEnde")},
                           {1, 1, std::string("Yama da")},
                           {1, 2, std::string("  ")},
                           {2, 0, CellError{"#DIV/0!"}},
                           {2, 1, dt(2024, 3, 5, 10, 20, 30)},
                           {2, 2, dt(2024, 3, 6)},
                           {2, 3, std::string("x")},
                           {5, 2, std::string("c5")},
                           {5, 3, 1000.0},
                           {5, 4, 1e20},
                       });
    // The jump from row 2 to row 5 is filled with empty rows 3 and 4.
    EXPECT_TRUE(rows[2].empty() && rows[3].empty());
}

TEST(XlsxReader, SerialNumbersFollowBothDateSystems) {
    struct Case {
        double serial;
        // True selects the 1904 system, where day 0 is 1 January 1904, so serial 1.0 is 2 January.
        bool mac;
        Value expected;
    };
    // Serials 59 and 60 both give 28 February 1900, since the 1900 system counts a 29 February
    // that never was; from 61 on the days agree again. The two systems lie 1462 days apart, so
    // 45413.5 and 45413.5 - 1462 name the same noon. Zero has no day and becomes a bare Time, 1e9
    // lies beyond the dates and becomes an error value. Times are rounded to milliseconds: 0.4 ms
    // after noon is noon.
    const std::vector<Case> cases = {
        {0.0, false, Time{}},
        {0.999999999, false, dt(1900, 1, 1)},  // rounds up to midnight, then the 1900 shift
        {1.0, false, dt(1900, 1, 1)},
        {59.5, false, dt(1900, 2, 28, 12)},
        {60.0, false, dt(1900, 2, 28)},
        {61.0, false, dt(1900, 3, 1)},
        {45413.5, false, dt(2024, 5, 1, 12)},
        {45413.5 - 1462, true, dt(2024, 5, 1, 12)},
        {0.0, true, Time{}},
        {1.0, true, dt(1904, 1, 2)},
        {-1.0, false, dt(1899, 12, 29)},
        {1e9, false, CellError{"#VALUE!"}},
        {0.5 + 1.0 / 86'400'000 * 0.4, false, Time{12, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xlsx::from_serial(c.serial, c.mac), c.expected) << c.serial << " mac " << c.mac;
    }
}

TEST(XlsxReader, RefusesBrokenFilesWithReadError) {
    TempDir tmp;
    const std::string good = write_with_libxlsxwriter(tmp.path / "g.xlsx", false);
    // A ZIP keeps its directory at the end, so the first half alone has none.
    std::string truncated = good.substr(0, good.size() / 2);
    // Flip bytes inside the compressed data of the parts, keeping the directory.
    std::string damaged = good;
    // Stopping at half the size leaves the directory at the end readable, so the container opens
    // and the fault shows up only in the parts.
    for (size_t i = 200; i < damaged.size() / 2; i += 7)
        damaged[i] = static_cast<char>(~damaged[i]);
    const std::string not_a_book = make_zip(tmp.path / "n.zip", {{"hello.txt", "hello"}});
    // A sound container whose workbook part breaks off inside a tag, so the refusal has to come
    // from the XML side.
    const std::string bad_xml =
        make_zip(tmp.path / "b.xlsx", {{"xl/workbook.xml", "<workbook><sheets><sheet"}});
    // The row number is far above the 1,048,576 rows of the format. As gaps are filled with empty
    // rows, accepting it would mean creating almost a billion of them for one cell.
    const std::string big_row = make_zip(
        tmp.path / "r.xlsx",
        {{"xl/workbook.xml",
          R"(<workbook xmlns:r="r"><sheets><sheet name="S" r:id="s"/></sheets></workbook>)"},
         {"xl/_rels/workbook.xml.rels",
          R"(<Relationships><Relationship Id="s" Type="x/worksheet" Target="s.xml"/></Relationships>)"},
         {"xl/s.xml",
          R"(<worksheet><sheetData><row r="999999999"><c r="A999999999"><v>1</v></c></row></sheetData></worksheet>)"}});
    struct Case {
        const char* what;
        std::string bytes;
        // Left at its defaults except in the last case, which reads the intact workbook with a cap
        // of 4096 and so fails through the limit alone.
        xlsx::Limits limits;
    };
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"text", "Name;Telefon\nPiet;0612345678\n", {}},
        {"truncated", truncated, {}},
        {"damaged", damaged, {}},
        {"zip without workbook", not_a_book, {}},
        {"broken xml", bad_xml, {}},
        {"row beyond the sheet's limit", big_row, {}},
        {"over the inflation cap", good, xlsx::Limits{4096}},
    };
    // Opening and reading the rows stand in one statement, so a case passes whichever of the two
    // steps throws. Any other exception type fails it.
    for (const auto& c : cases) {
        EXPECT_THROW(
            {
                const auto wb = xlsx::Workbook::from_memory(c.bytes, c.limits);
                for (const auto& ws : wb.worksheets()) ws.rows();
            },
            xlsx::ReadError)
            << c.what;
    }
    EXPECT_THROW(xlsx::Workbook::from_file((tmp.path / "missing.xlsx").string()), xlsx::ReadError);
}
