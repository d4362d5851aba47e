/*
 * Builds a workbook in memory and returns it as the bytes of a zip archive. A write turns its
 * value into cell markup at once and files it under its row in Sheet::Data; rows move on into one
 * long string, either as soon as a later row is touched (rows_in_order) or at the end. Writer owns
 * the data of its sheets and the list of styles, and a Sheet is made from a plain pointer into it,
 * so it must not outlive its Writer. finish() closes the sheets, builds the parts around them and
 * zips them, and works once.
 */
#include "lib/xlsx/writer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <map>
#include <type_traits>
#include <utility>

#include "lib/text/unicode.hpp"
#include "lib/xlsx/styles_part.hpp"
#include "lib/xlsx/xml_text.hpp"
#include "lib/xlsx/zip_writer.hpp"

namespace xlsx {

namespace {

constexpr int kRows = 1'048'576, kColumns = 16'384;
// A text of at most this many bytes cannot have more characters than that, so write() decodes and
// counts only longer ones.
constexpr size_t kLongestText = 32'767;  // characters a cell holds
// Level 1 deflates a sheet several times faster than the default and gives up little size on
// markup this repetitive.
constexpr int kZipLevel = 1;

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Rows and columns count from 0 here, so the last row allowed is 1048575; the message shows these
// 0-based numbers too.
void check_cell(int row, int col) {
    if (row < 0 || row >= kRows || col < 0 || col >= kColumns)
        throw WriteError(fmt::format("cell out of range: row {}, column {}", row, col));
}

std::string cell_name(int row, int col) {
    return column_name(col) + std::to_string(row + 1);
}

// 1900 date system: day 1 is 1 January 1900, and the system counts a 29 February 1900 that
// never was, so dates before March 1900 lie one serial lower.
double serial(const DateTime& dt) {
    static const long epoch = text::Date{1899, 12, 30}.days();
    long day = dt.date.days() - epoch;
    // 1 March 1900 lies 61 days after the epoch and stays 61, while 28 February lies 60 days after
    // it and becomes 59, so no date gets serial 60.
    if (day < 61) day -= 1;
    const auto& t = dt.time;
    return static_cast<double>(day) +
           (t.hour * 3600.0 + t.minute * 60.0 + t.second + t.microsecond / 1e6) / 86400.0;
}

// A bare time is the fraction of a day without a day number: 06:00 gives 0.25, and from_serial
// reads values from 0 up to 1 back as a Time.
double serial(const Time& t) {
    return (t.hour * 3600.0 + t.minute * 60.0 + t.second + t.microsecond / 1e6) / 86400.0;
}

void check_sheet_name(const std::string& name) {
    const size_t length = text::to_u32(name).size();
    // The test for an empty name has to come first: it ends the chain, so front() and back() are
    // not called on an empty string.
    const bool bad = length == 0 || length > 31 || !text::is_valid_utf8(name) ||
                     name.find_first_of("[]:*?/\\") != std::string::npos ||
                     std::any_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x20; }) ||
                     name.front() == '\'' || name.back() == '\'';
    if (bad) throw WriteError("invalid sheet name: " + name);
}

// 'Name'!ref, the way a formula names a range of a sheet.
std::string on_sheet(const std::string& sheet, const std::string& ref) {
    // An apostrophe inside the name is doubled, or it would end the quoted name early: Bob's
    // becomes 'Bob''s'!A1.
    std::string quoted;
    for (char c : sheet) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    return "'" + quoted + "'!" + ref;
}

}  // namespace

// Letters work like digits from 1 to 26 with no zero, hence the n - 1 in both places. For col 27,
// n is 28: 27 % 26 gives B, then n becomes 1 and gives A, so the name is "AB".
std::string column_name(int col) {
    std::string name;
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), char('A' + (n - 1) % 26));
    return name;
}

// Takes six hex digits of either case after at most one '#', and gives nullopt for anything else,
// the three-digit short form included. "#1F4E78" gives 0x1F4E78, red in the highest of the three
// bytes.
std::optional<std::uint32_t> parse_rgb(std::string_view hex) {
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    if (hex.size() != 6) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : hex) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return v;
}

// What one sheet has gathered so far. The cells of a row are kept as finished markup, end to end
// in ascending column order; a cell ends where the next one starts, or at the end of the string,
// so starts and markup must change together.
struct Sheet::Data {
    struct Row {
        std::string markup;                         // its cells, by column
        std::vector<std::pair<int, size_t>> cells;  // column, start in `markup`
        double height = 0;                          // 0: the default
    };

    std::string name;
    // When set, touching a row writes out the rows before it, which keeps few rows in the map but
    // forbids going back.
    bool rows_in_order = false;
    std::map<int, Row> rows;  // not yet turned into markup
    std::string sheet_data;   // the markup of the rows before `next_row`, moved out at the end
    // 0-based; rows below it are in sheet_data already and can no longer be changed.
    int next_row = 0;
    // The bounds start out reversed so that the first cell sets all four. last_row stays -1 while
    // the sheet has no cell; a row that merely has a height does not count.
    int first_row = INT_MAX, last_row = -1, first_col = INT_MAX, last_col = -1;
    std::vector<std::string> column_names;  // "A", "B", … as far as used

    std::map<int, double> widths;  // by column; ranges may overlap, the file's may not
    std::pair<int, int> frozen{0, 0};
    std::optional<std::string> filter;  // "A4:AD90"
    // First and last row, 0-based and both included.
    std::optional<std::pair<int, int>> print_rows;
    bool landscape = false;
    int paper = 0;
    std::optional<std::pair<int, int>> fit;

    // Names are made once per sheet and column and then reused, as a name is needed for each cell
    // written.
    const std::string& column(int col) {
        while (static_cast<int>(column_names.size()) <= col)
            column_names.push_back(column_name(static_cast<int>(column_names.size())));
        return column_names[static_cast<size_t>(col)];
    }

    // Gives the row, creating it if needed, after writing out those before it in ordered mode.
    // With rows 3 and 5 pending, asking for row 5 writes out row 3 and sets next_row to 4. Row 5
    // itself stays open, so its cells can still be added or replaced. The reference holds until
    // that row is flushed, since map nodes do not move.
    Row& row(int r) {
        check_row(r);
        if (rows_in_order)
            while (!rows.empty() && rows.begin()->first < r) flush_first();
        return rows[r];
    }

    void check_row(int r) const {
        // part() gives sheet_data away, so a cell accepted after that would never reach the file.
        if (closed) throw WriteError("workbook already finished");
        if (r < next_row)
            throw WriteError(
                fmt::format("row {} was already written out; rows go in order", r + 1));
    }

    // Adds the cell in `cell` to its row.
    void put(int r, int c) {
        check_cell(r, c);
        // row() may throw, and does so before the bounds below are touched, so a refused cell does
        // not widen the dimension.
        Row& rw = row(r);
        first_row = std::min(first_row, r);
        last_row = std::max(last_row, r);
        first_col = std::min(first_col, c);
        last_col = std::max(last_col, c);
        // The usual case, a row filled from left to right, is a plain append.
        if (rw.cells.empty() || rw.cells.back().first < c) {
            rw.cells.emplace_back(c, rw.markup.size());
            rw.markup += cell;
            return;
        }
        // a cell before the row's last one or over one: the row is put together again
        std::vector<std::pair<int, std::string>> cells;
        // Cuts the markup at the starts and leaves out an old cell in column c, so a second write
        // replaces the first. With A and C present, writing B yields A, B, C with new starts. The
        // whole row is copied, so filling it from right to left costs far more than from left to
        // right.
        for (size_t i = 0; i < rw.cells.size(); ++i) {
            const size_t from = rw.cells[i].second;
            const size_t to = i + 1 < rw.cells.size() ? rw.cells[i + 1].second : rw.markup.size();
            if (rw.cells[i].first != c)
                cells.emplace_back(rw.cells[i].first, rw.markup.substr(from, to - from));
        }
        const auto at = std::lower_bound(cells.begin(), cells.end(), c,
                                         [](const auto& x, int col) { return x.first < col; });
        cells.emplace(at, c, cell);
        rw.markup.clear();
        rw.cells.clear();
        for (const auto& [col, m] : cells) {
            rw.cells.emplace_back(col, rw.markup.size());
            rw.markup += m;
        }
    }

    // Moves the lowest pending row to the end of sheet_data; `rows` must not be empty. Taking them
    // in map order gives the ascending row numbers the format asks for.
    void flush_first() {
        const auto it = rows.begin();
        const Row& r = it->second;
        sheet_data += "<row r=\"";
        append_number(sheet_data, std::int64_t{it->first + 1});
        // The quote of the attribute before is left open and closed by whatever follows, here or
        // at the end of the tag.
        if (r.height > 0) {
            sheet_data += "\" ht=\"";
            append_number(sheet_data, r.height);
            sheet_data += "\" customHeight=\"1";
        }
        if (r.cells.empty()) {
            sheet_data += "\"/>";
        } else {
            sheet_data += "\">";
            sheet_data += r.markup;
            sheet_data += "</row>";
        }
        // Must be read before the erase, which invalidates the iterator and the row.
        next_row = it->first + 1;
        rows.erase(it);
    }

    // Begins the next cell's markup in `cell` with `<c r="B7" s="3"`, without the bracket.
    std::string& open_cell(int r, int c, Format f) {
        // Checked before column(), which would index its list with a negative number otherwise.
        check_cell(r, c);
        cell = "<c r=\"";
        cell += column(c);
        append_number(cell, std::int64_t{r + 1});
        cell += '"';
        // Format 0 is the default one and needs no attribute.
        if (f.xf_) {
            cell += " s=\"";
            append_number(cell, std::int64_t{f.xf_});
            cell += '"';
        }
        return cell;
    }
    // One buffer for the whole sheet, so its memory is reused from cell to cell. open_cell()
    // starts it over, the caller completes the element, and put() copies it into the row; all
    // three must be done for one cell before the next is opened.
    std::string cell;  // the markup of the cell being written

    // The whole sheet's part; the sheet takes nothing more afterwards.
    std::string part(bool selected);
    bool closed = false;
};

// Writes out the remaining rows, in either mode, and wraps sheet_data in the elements around it,
// whose order is fixed by the schema. It empties sheet_data, so it can be called once per sheet.
std::string Sheet::Data::part(bool selected) {
    while (!rows.empty()) flush_first();
    closed = true;
    std::string out = kXmlHead;
    out += fmt::format("<worksheet xmlns=\"{}\" xmlns:r=\"{}\">", kMain, kRel);
    // The page counts in pageSetup take effect only with this flag, which has to stand at the top
    // of the part.
    if (fit) out += "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>";
    out += "<dimension ref=\"";
    if (last_row < 0)
        out += "A1";
    else if (first_row == last_row && first_col == last_col)
        out += cell_name(first_row, first_col);
    else
        out += cell_name(first_row, first_col) + ":" + cell_name(last_row, last_col);
    out += "\"/><sheetViews><sheetView";
    if (selected) out += " tabSelected=\"1\"";
    out += " workbookViewId=\"0\"";
    const auto [fr, fc] = frozen;
    if (fr > 0 || fc > 0) {
        // The active pane is the one that scrolls. Freezing one row and no column gives ySplit 1,
        // topLeftCell A2 and the pane bottomLeft.
        const char* pane = fr > 0 && fc > 0 ? "bottomRight" : fr > 0 ? "bottomLeft" : "topRight";
        out += "><pane";
        if (fc > 0) out += fmt::format(" xSplit=\"{}\"", fc);
        if (fr > 0) out += fmt::format(" ySplit=\"{}\"", fr);
        out += fmt::format(
            " topLeftCell=\"{}\" activePane=\"{}\" state=\"frozen\"/><selection pane=\"{}\"/>"
            "</sheetView>",
            cell_name(fr, fc), pane, pane);
    } else {
        out += "/>";
    }
    out += "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    if (!widths.empty()) {
        out += "<cols>";
        for (auto it = widths.begin(); it != widths.end();) {
            // neighbours of one width as one range
            auto last = it;
            // Widths of 12 for A, B, C and E give two ranges, A to C and E alone, because the gap
            // at D ends the first. Widths are compared exactly.
            while (std::next(last) != widths.end() && std::next(last)->first == last->first + 1 &&
                   std::next(last)->second == it->second)
                ++last;
            out +=
                fmt::format("<col min=\"{}\" max=\"{}\" width=\"", it->first + 1, last->first + 1);
            append_number(out, it->second);
            out += "\" customWidth=\"1\"/>";
            it = std::next(last);
        }
        out += "</cols>";
    }
    if (sheet_data.empty()) {
        out += "<sheetData/>";
    } else {
        out += "<sheetData>";
        out += sheet_data;
        out += "</sheetData>";
        // Frees the memory now, since `out` holds a copy of the text; clear() would usually keep
        // it allocated.
        std::string().swap(sheet_data);
    }
    if (filter) out += "<autoFilter ref=\"" + *filter + "\"/>";
    out +=
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
        "footer=\"0.3\"/>";
    if (paper || landscape || fit) {
        out += "<pageSetup";
        if (paper) out += fmt::format(" paperSize=\"{}\"", paper);
        if (landscape) out += " orientation=\"landscape\"";
        // 1 is the default and is left out, while 0 is written and leaves that direction open:
        // fit_to_pages(1, 0) means one page wide and as many tall as it takes.
        if (fit && fit->first != 1) out += fmt::format(" fitToWidth=\"{}\"", fit->first);
        if (fit && fit->second != 1) out += fmt::format(" fitToHeight=\"{}\"", fit->second);
        out += "/>";
    }
    out += "</worksheet>";
    return out;
}

// Each branch that writes completes the element in the sheet's buffer, and the one put() at the
// end files it. The branches that throw do so before a cell is opened, so the sheet stays as it
// was.
void Sheet::write(int row, int col, const Value& v, Format f) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                // An empty value without a format leaves no trace, so whatever the cell held
                // before stays; with a format it becomes a styled blank cell.
                if (!f.xf_) return;
                d_->open_cell(row, col, f) += "/>";
            } else if constexpr (std::is_same_v<T, bool>) {
                d_->open_cell(row, col, f) += x ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
            } else if constexpr (std::is_same_v<T, std::string>) {
                // always a text, never a formula, whatever it begins with
                if (x.size() > kLongestText && text::to_u32(x).size() > kLongestText)
                    throw WriteError("text longer than a cell holds");
                // Without xml:space="preserve" a reader may strip blanks at either end of the
                // text.
                const bool keep_spaces =
                    !x.empty() && (std::isspace(static_cast<unsigned char>(x.front())) ||
                                   std::isspace(static_cast<unsigned char>(x.back())));
                std::string& m = d_->open_cell(row, col, f);
                m += keep_spaces ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                 : " t=\"inlineStr\"><is><t>";
                append_cell_text(m, x);
                m += "</t></is></c>";
            } else if constexpr (std::is_same_v<T, CellError>) {
                throw WriteError("error values cannot be written: " + x.code);
            } else {
                // Integers go through double as well, the only number type a cell has, so those
                // beyond 2^53 may be rounded.
                double number;
                if constexpr (std::is_same_v<T, DateTime> || std::is_same_v<T, Time>)
                    number = serial(x);
                else
                    number = static_cast<double>(x);
                std::string& m = d_->open_cell(row, col, f);
                if (std::isfinite(number)) {
                    m += "><v>";
                    append_number(m, number);
                    m += "</v></c>";
                } else {
                    m += " t=\"e\"><v>#NUM!</v></c>";  // no number a spreadsheet could read
                }
            }
            d_->put(row, col);
        },
        v);
}

// The file holds formulas without the equals sign, so one leading '=' is dropped: "=SUM(A1:A3)"
// and "SUM(A1:A3)" write the same cell.
void Sheet::write_formula(int row, int col, const std::string& formula, double result, Format f) {
    std::string& m = d_->open_cell(row, col, f);
    m += "><f>";
    append_cell_text(m, std::string_view(formula).substr(formula.starts_with('=') ? 1 : 0));
    m += "</f><v>";
    // An infinite or NaN result has no number form and is stored as 0; the workbook part asks for
    // a full recalculation on opening, which replaces it.
    append_number(m, std::isfinite(result) ? result : 0.0);
    m += "</v></c>";
    d_->put(row, col);
}

void Sheet::set_column_width(int first_col, int last_col, double width) {
    check_cell(0, first_col);
    check_cell(0, last_col);
    if (last_col < first_col) std::swap(first_col, last_col);
    // One entry per column lets a later call override part of an earlier one. Width 10 for columns
    // 0 to 9, then 20 for column 3, ends up as the ranges 1 to 3, 4 and 5 to 10 in the file.
    for (int c = first_col; c <= last_col; ++c) d_->widths[c] = width;
}

void Sheet::set_row_height(int row, double points) {
    check_cell(row, 0);
    // Goes through row(), so in ordered mode it writes out earlier rows like a cell would, and the
    // height has to be set before a later row is touched.
    d_->row(row).height = points;
}

void Sheet::freeze_panes(int row, int col) {
    check_cell(row, col);
    // The same pair serves as the number of frozen rows and columns and as the first cell that
    // scrolls; 0, 0 means no frozen pane.
    d_->frozen = {row, col};
}

void Sheet::autofilter(int first_row, int first_col, int last_row, int last_col) {
    check_cell(first_row, first_col);
    check_cell(last_row, last_col);
    // The corners may come in any order. The text has a colon even for a single cell, and
    // workbook_part() relies on that to split it.
    d_->filter = cell_name(std::min(first_row, last_row), std::min(first_col, last_col)) + ":" +
                 cell_name(std::max(first_row, last_row), std::max(first_col, last_col));
}

void Sheet::repeat_rows(int first_row, int last_row) {
    check_cell(first_row, 0);
    check_cell(last_row, 0);
    d_->print_rows = {std::min(first_row, last_row), std::max(first_row, last_row)};
}

void Sheet::set_landscape() {
    d_->landscape = true;
}

void Sheet::set_paper(int code) {
    d_->paper = code;
}

void Sheet::fit_to_pages(int wide, int tall) {
    d_->fit = {wide, tall};
}

struct Writer::Impl {
    WriterOptions options;
    // Held by pointer so that the data stays in place when the vector grows; the Sheets given out
    // earlier point to it.
    std::vector<std::unique_ptr<Sheet::Data>> sheets;
    std::vector<Style> styles;  // cell format n is styles[n - 1]
    bool finished = false;

    // Lists the sheets and collects the defined names in the same pass, as those have to follow
    // the closed sheets element. The rId numbers must match the ones in workbook_relations().
    std::string workbook_part() const {
        std::string out = kXmlHead;
        out += fmt::format(
            "<workbook xmlns=\"{}\" xmlns:r=\"{}\"><workbookPr/><bookViews>"
            "<workbookView activeTab=\"0\"/></bookViews><sheets>",
            kMain, kRel);
        std::string names;
        for (size_t i = 0; i < sheets.size(); ++i) {
            const Sheet::Data& s = *sheets[i];
            out += "<sheet name=\"";
            append_attribute(out, s.name);
            out += fmt::format("\" sheetId=\"{}\" r:id=\"rId{}\"/>", i + 1, i + 1);
            if (s.filter) {
                const auto colon = s.filter->find(':');
                // Makes a reference absolute by splitting it at its first digit: AD90 becomes
                // $AD$90.
                const auto ref = [](const std::string& cell) {
                    const auto digit = cell.find_first_of("0123456789");
                    return "$" + cell.substr(0, digit) + "$" + cell.substr(digit);
                };
                // The hidden name goes with the autoFilter element of the sheet's own part.
                // localSheetId is the 0-based position, unlike sheetId, which starts at 1.
                names += fmt::format(
                    "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"{}\" "
                    "hidden=\"1\">",
                    i);
                append_cell_text(names, on_sheet(s.name, ref(s.filter->substr(0, colon)) + ":" +
                                                             ref(s.filter->substr(colon + 1))));
                names += "</definedName>";
            }
            if (s.print_rows) {
                // Stored rows 0 and 1 come out as $1:$2 after the sheet's name.
                names +=
                    fmt::format("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"{}\">", i);
                append_cell_text(names,
                                 on_sheet(s.name, fmt::format("${}:${}", s.print_rows->first + 1,
                                                              s.print_rows->second + 1)));
                names += "</definedName>";
            }
        }
        out += "</sheets>";
        if (!names.empty()) out += "<definedNames>" + names + "</definedNames>";
        // the stored results of formulas are recalculated on opening
        out += "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
        return out;
    }

    std::string content_types() const {
        std::string out = kXmlHead;
        out +=
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
            "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
            "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
            "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
        // Without an entry of its own a sheet would fall under the plain XML default above and not
        // be taken for a worksheet.
        for (size_t i = 0; i < sheets.size(); ++i)
            out += fmt::format(
                "<Override PartName=\"/xl/worksheets/sheet{}.xml\" ContentType=\"application/"
                "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>",
                i + 1);
        out += "</Types>";
        return out;
    }

    std::string workbook_relations() const {
        std::string out = kXmlHead;
        out += kRelationships;
        for (size_t i = 0; i < sheets.size(); ++i)
            out += fmt::format(
                "<Relationship Id=\"rId{}\" Type=\"{}/worksheet\" "
                "Target=\"worksheets/sheet{}.xml\"/>",
                i + 1, kRel, i + 1);
        // The sheets use rId1 to rIdn, so the styles take the next free number.
        out += fmt::format(
            "<Relationship Id=\"rId{}\" Type=\"{}/styles\" Target=\"styles.xml\"/>"
            "</Relationships>",
            sheets.size() + 1, kRel);
        return out;
    }
};

Writer::Writer(WriterOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
Writer::~Writer() = default;

Sheet Writer::add_sheet(const std::string& name) {
    if (impl_->finished) throw WriteError("workbook already finished");
    check_sheet_name(name);
    for (const auto& s : impl_->sheets)
        if (text::case_fold(s->name) == text::case_fold(name))
            throw WriteError("invalid sheet name: " + name + " (used twice)");
    auto d = std::make_unique<Sheet::Data>();
    d->name = name;
    d->rows_in_order = impl_->options.rows_in_order;
    impl_->sheets.push_back(std::move(d));
    return Sheet(impl_->sheets.back().get());
}

// Equal styles share one number, found by a linear search, so a format is better asked for once
// than once per cell. Numbers start at 1 because 0 is the default cell format that styles_part()
// puts first.
Format Writer::format(const Style& s) {
    auto& styles = impl_->styles;
    const auto it = std::find(styles.begin(), styles.end(), s);
    if (it != styles.end()) return Format(static_cast<int>(it - styles.begin()) + 1);
    styles.push_back(s);
    return Format(static_cast<int>(styles.size()));
}

std::string Writer::finish() {
    if (impl_->finished) throw WriteError("workbook already finished");
    // Has to run before `finished` is set, or add_sheet() would throw.
    if (impl_->sheets.empty()) add_sheet("Sheet1");  // a workbook holds at least one sheet
    impl_->finished = true;
    std::vector<ZipPart> parts;
    parts.push_back({"[Content_Types].xml", impl_->content_types()});
    parts.push_back({"_rels/.rels", std::string(kXmlHead) + kRelationships +
                                        "<Relationship Id=\"rId1\" Type=\"" + kRel +
                                        "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                                        "</Relationships>"});
    parts.push_back({"xl/workbook.xml", impl_->workbook_part()});
    parts.push_back({"xl/_rels/workbook.xml.rels", impl_->workbook_relations()});
    parts.push_back({"xl/styles.xml", styles_part(impl_->styles)});
    for (size_t i = 0; i < impl_->sheets.size(); ++i) {
        // Closes the sheet as it builds the part, so later writes through its Sheet throw. The
        // first one is marked as selected, in line with activeTab 0 in the workbook part.
        parts.push_back(
            {fmt::format("xl/worksheets/sheet{}.xml", i + 1), impl_->sheets[i]->part(i == 0)});
    }
    return zip_parts(parts, kZipLevel);
}

}  // namespace xlsx
