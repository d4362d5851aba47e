#pragma once
// Workbook writer: named sheets, cells with styles, column widths, row heights, frozen panes,
// auto-filter, print settings; the finished file as bytes, built in memory.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/xlsx/value.hpp"

namespace xlsx {

struct WriteError : std::runtime_error {
    explicit WriteError(const std::string& what) : std::runtime_error(what) {}
};

enum class Line { none, thin, medium };

struct Edge {
    Line line = Line::none;
    std::uint32_t color = 0;  // 0xRRGGBB
    bool operator==(const Edge&) const = default;
};

struct Style {
    bool bold = false;
    double font_size = 0;                     // 0: the default size
    std::optional<std::uint32_t> font_color;  // 0xRRGGBB
    std::optional<std::uint32_t> fill;        // solid fill, 0xRRGGBB
    Edge top;
    Edge bottom;
    bool wrap = false;
    bool vertical_center = false;
    std::string number_format;  // empty: General
    bool operator==(const Style&) const = default;
};

// "A", "B", … "Z", "AA", … for columns counted from 0.
std::string column_name(int col);
// "1F6F5C" or "#1f6f5c" as 0xRRGGBB; nothing for anything else.
std::optional<std::uint32_t> parse_rgb(std::string_view hex);

// A style registered with the writer; cheap to copy. The default one is no style.
class Format {
  public:
    Format() = default;
    bool operator==(const Format&) const = default;

  private:
    friend class Writer;
    friend class Sheet;
    explicit Format(int xf) : xf_(xf) {}
    int xf_ = 0;  // the cell format's number in the file; 0 is the default
};

// A handle on a sheet of a Writer, valid as long as the Writer lives.
class Sheet {
  public:
    // Rows and columns count from 0. A text is always a text cell (also "=1+1"); a cell
    // without value is written only when it has a style. Dates go in as serials of the
    // 1900 system and need a date number format to show as dates.
    void write(int row, int col, const Value& v, Format f = {});
    // A formula with the result stored beside it for readers that do not calculate.
    void write_formula(int row, int col, const std::string& formula, double result, Format f = {});
    // The width as the file stores it, in characters of the default font.
    void set_column_width(int first_col, int last_col, double width);
    void set_row_height(int row, double points);
    // Rows above `row` and columns left of `col` stay in place.
    void freeze_panes(int row, int col);
    void autofilter(int first_row, int first_col, int last_row, int last_col);
    // Print settings.
    void repeat_rows(int first_row, int last_row);
    void set_landscape();
    void set_paper(int code);               // 9 = A4
    void fit_to_pages(int wide, int tall);  // 0: as many as needed

    struct Data;

  private:
    friend class Writer;
    explicit Sheet(Data* d) : d_(d) {}
    Data* d_;
};

struct WriterOptions {
    // Each row is turned into its markup when a later one is begun, so a long sheet keeps no
    // tree of all its cells. Rows must then be written top to bottom: writing to a row left
    // behind, or setting its height, throws.
    bool rows_in_order = false;
};

class Writer {
  public:
    explicit Writer(WriterOptions options = {});
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Sheets in tab order; the first one is shown on opening. A name that a spreadsheet
    // would refuse (empty, over 31 characters, one of []:*?/\ or a repeated name) throws.
    Sheet add_sheet(const std::string& name);
    // The same format for the same style.
    Format format(const Style& s);
    // The complete file; the writer cannot be used afterwards.
    std::string finish();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace xlsx
