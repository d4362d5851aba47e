#pragma once
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "lib/pdf/flowable.hpp"

// Tables: fixed column widths, cells holding text, a flowable or a stack of
// flowables, style commands over cell ranges, spans, a repeated header, and
// page breaks only between rows.
namespace pdf {

// Empty (no content at all), plain text (one line per '\n' in the cell font; ""
// is one empty line), a flowable, or flowables stacked top to bottom.
using Cell = std::variant<std::monostate, std::string, FlowablePtr, std::vector<FlowablePtr>>;
using Row = std::vector<Cell>;

// Columns c0..c1 and rows r0..r1, inclusive; negative indices count from the end
// (-1 is the last column or row).
struct CellRange {
    int c0 = 0, r0 = 0, c1 = -1, r1 = -1;
};
inline constexpr CellRange ALL{0, 0, -1, -1};

enum class TableCmd {
    background,
    line_below,
    line_above,
    line_before,
    line_after,
    box,
    grid,
    inner_grid,
    left_padding,
    right_padding,
    top_padding,
    bottom_padding,
    valign,
    align,
    span,
    font,        // font alias and size (value) for plain text cells
    leading,     // leading (value) for plain text cells
    text_color,  // colour of plain text cells
};

struct TableStyleCommand {
    TableCmd cmd;
    CellRange range;
    double value = 0;  // line width, padding, size or leading
    Color color;
    VAlign valign = VAlign::bottom;
    Align align = Align::left;
    std::string font;
};

// Column widths as shares of a total width (for example of the frame).
std::vector<double> shares(double total, const std::vector<double>& fractions);

class Table : public Flowable {
  public:
    Table(std::vector<Row> rows, std::vector<double> col_widths, int repeat_rows = 0);

    // Style commands apply in the order given (later ones win for cell settings;
    // lines are drawn in that order after the cell contents).
    Table& add(TableStyleCommand c);
    Table& background(CellRange r, const Color& c);
    Table& line(TableCmd kind, CellRange r, double width, const Color& c);
    Table& padding(CellRange r, double left, double right, double top, double bottom);
    Table& set(TableCmd kind, CellRange r, double value);  // one padding
    Table& valign(CellRange r, VAlign v);
    Table& align(CellRange r, Align a);
    Table& span(CellRange r);
    Table& font(CellRange r, const std::string& alias, double size, double leading = 0);
    Table& text_color(CellRange r, const Color& c);
    Table& set_h_align(Align a);
    // Fixed heights for rows (0 keeps the measured height).
    Table& set_row_heights(std::vector<double> heights);

    Size wrap(double avail_w, double avail_h) override;
    std::vector<FlowablePtr> split(double avail_w, double avail_h) override;
    std::vector<FlowablePtr> split_forced(double avail_w, double avail_h) override;
    void draw(Canvas& canvas, double x, double y) override;
    Align h_align() const override;
    bool cut() const override;

    int row_count() const { return lead_ + to_ - from_; }
    // Original row index of each row of this part (repeated header rows included).
    std::vector<int> rows() const;

  private:
    struct Data;
    struct Part {};

  public:
    // A part made by splitting: the first `lead` header rows repeated, then rows from..to-1.
    Table(Part, std::shared_ptr<Data> d, int lead, int from, int to, double clip_h)
        : d_(std::move(d)), lead_(lead), from_(from), to_(to), clip_h_(clip_h) {}

  private:
    // A part's rows as a range rather than a list: a long table splits once per page, and
    // every list of the rows left would make its layout grow with the square of its length.
    std::shared_ptr<Data> d_;
    int lead_ = 0, from_ = 0, to_ = 0;
    double clip_h_ = -1;  // a part cut to this height

    // Original row index of the k-th row of this part.
    int row(int k) const { return k < lead_ ? k : from_ + (k - lead_); }
    // Position of original row r in this part; -1 when it is not in it.
    int position(int r) const {
        if (r < lead_) return r;
        return r >= from_ && r < to_ ? lead_ + (r - from_) : -1;
    }
    // Height of the rows, added up row by row as drawn.
    double exact_height() const;

    std::vector<FlowablePtr> split_impl(double avail_h, bool forced);
};

}  // namespace pdf
