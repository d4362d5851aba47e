/*
 * Lays out a grid of cells with fixed column widths, splits it between rows across pages and draws
 * it. Style calls merely append commands; resolve() later turns these into a style per cell, the
 * spans, the row heights and the allowed page breaks, and the measuring, splitting and drawing
 * methods run it first. Splitting creates further tables over the same shared data, each with its
 * own row range, repeated header rows and optional clip height. A style change made through one
 * part therefore reaches the others as well. Drawing paints backgrounds, then contents, then
 * rules, so that rules lie on top.
 */
#include "lib/pdf/table.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <stdexcept>

namespace pdf {

namespace {

// The look of one cell once the commands are applied; these defaults hold where no command
// reaches. Without `bg` nothing is filled.
struct CellStyle {
    double lp = 6, rp = 6, tp = 3, bp = 3;
    VAlign va = VAlign::bottom;
    Align al = Align::left;
    std::optional<Color> bg;
    std::string font = "Helvetica";
    double size = 10;
    double leading = 12;
    Color text = BLACK;
};

// Gives at least one line: an empty text yields one empty line and "a\n" yields "a" and an empty
// one, so both take up height. The views point into the text passed in, which must outlive them.
std::vector<std::string_view> split_lines(std::string_view s) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        size_t nl = s.find('\n', start);
        out.push_back(s.substr(start, nl == std::string_view::npos ? nl : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

}  // namespace

// The fractions are not scaled to add up to one: 500 with 0.2 and 0.3 gives 100 and 150.
std::vector<double> shares(double total, const std::vector<double>& fractions) {
    std::vector<double> w;
    w.reserve(fractions.size());
    for (double f : fractions) w.push_back(total * f);
    return w;
}

// What the parts of one table share. The fields from `resolved` on are derived from those before
// it and are rebuilt by resolve() after a change.
struct Table::Data {
    std::vector<Row> cells;
    std::vector<double> colw;
    std::vector<double> colx;  // left edge of each column, from the table's left edge
    int repeat = 0;
    int nr = 0, nc = 0;
    std::vector<TableStyleCommand> cmds;
    Align halign = Align::center;
    std::vector<double> fixed_heights;

    bool resolved = false;
    std::vector<CellStyle> style;
    std::vector<int> origin;  // cell index of the span origin covering each cell
    // Last column and last row of a span, meaningful at its origin cell; a cell outside spans
    // holds its own position.
    std::vector<int> span_c1, span_r1;
    std::vector<double> heights;
    std::vector<double> above;   // heights of the rows before row r, added up
    std::vector<char> break_ok;  // a page may end before row r

    // Cells are numbered row by row, so `i % nc` gives back the column and `i / nc` the row.
    int idx(int c, int r) const { return r * nc + c; }

    struct Norm {
        int c0, r0, c1, r1;
    };
    // Negative positions count from the end, then the range is cut to the table: with 4 columns, 1
    // to -1 becomes 1 to 3, and so does 1 to 9. Null if nothing of the range is left.
    std::optional<Norm> norm(const CellRange& g) const {
        auto fix = [](int v, int n) { return v < 0 ? n + v : v; };
        Norm n{fix(g.c0, nc), fix(g.r0, nr), fix(g.c1, nc), fix(g.r1, nr)};
        n.c0 = std::max(n.c0, 0);
        n.r0 = std::max(n.r0, 0);
        n.c1 = std::min(n.c1, nc - 1);
        n.r1 = std::min(n.r1, nr - 1);
        if (n.c0 > n.c1 || n.r0 > n.r1) return std::nullopt;
        return n;
    }

    // Goes through the origin, so a covered cell gives the width of its whole span. With columns
    // of 50, 60 and 70, a span over the first two is 50 + 60 - 0 = 110 wide.
    double span_width(int c, int r) const {
        int o = origin[idx(c, r)];
        int oc = o % nc;
        return colx[span_c1[o]] + colw[span_c1[o]] - colx[oc];
    }

    // Height without the cell's own padding. Flowables are wrapped at the inner width with
    // practically unlimited height; a null flowable or an empty cell counts as 0.
    double content_height(int c, int r) {
        const CellStyle& s = style[idx(c, r)];
        const Cell& cell = cells[r][c];
        double inner = span_width(c, r) - s.lp - s.rp;
        if (auto* str = std::get_if<std::string>(&cell))
            return split_lines(*str).size() * s.leading;
        if (auto* f = std::get_if<FlowablePtr>(&cell)) return *f ? (*f)->wrap(inner, 1e6).h : 0;
        if (auto* v = std::get_if<std::vector<FlowablePtr>>(&cell))
            return stack_height(*v, inner, 1e6);
        return 0;
    }

    // The order matters: spans must be known before contents are measured, since they set the
    // width, and row heights must be final before they are added up.
    void resolve() {
        if (resolved) return;
        resolved = true;
        style.assign(nr * nc, CellStyle{});
        origin.resize(nr * nc);
        // At first each cell is its own origin; `origin[i] == i` is the test used from here on for
        // a cell that is not covered by another.
        std::iota(origin.begin(), origin.end(), 0);
        span_c1.resize(nr * nc);
        span_r1.resize(nr * nc);
        for (int r = 0; r < nr; ++r)
            for (int c = 0; c < nc; ++c) {
                span_c1[idx(c, r)] = c;
                span_r1[idx(c, r)] = r;
            }
        // Commands apply in the order they were added, so a later one overrides an earlier one on
        // the cells they share.
        for (const auto& cmd : cmds) {
            auto n = norm(cmd.range);
            if (!n) continue;
            if (cmd.cmd == TableCmd::span) {
                int o = idx(n->c0, n->r0);
                if (origin[o] != o) continue;  // already inside another span
                for (int r = n->r0; r <= n->r1; ++r)
                    for (int c = n->c0; c <= n->c1; ++c) origin[idx(c, r)] = o;
                span_c1[o] = n->c1;
                span_r1[o] = n->r1;
                continue;
            }
            for (int r = n->r0; r <= n->r1; ++r)
                for (int c = n->c0; c <= n->c1; ++c) {
                    CellStyle& s = style[idx(c, r)];
                    switch (cmd.cmd) {
                        case TableCmd::background:
                            s.bg = cmd.color;
                            break;
                        case TableCmd::left_padding:
                            s.lp = cmd.value;
                            break;
                        case TableCmd::right_padding:
                            s.rp = cmd.value;
                            break;
                        case TableCmd::top_padding:
                            s.tp = cmd.value;
                            break;
                        case TableCmd::bottom_padding:
                            s.bp = cmd.value;
                            break;
                        case TableCmd::valign:
                            s.va = cmd.valign;
                            break;
                        case TableCmd::align:
                            s.al = cmd.align;
                            break;
                        case TableCmd::font:
                            s.font = cmd.font;
                            s.size = cmd.value;
                            // A font command also resets the leading, for example to 12 at size
                            // 10, so a leading command has to come after it to take effect.
                            s.leading = cmd.value * 1.2;
                            break;
                        case TableCmd::leading:
                            s.leading = cmd.value;
                            break;
                        case TableCmd::text_color:
                            s.text = cmd.color;
                            break;
                        // Rules are not part of the cell style; draw() reads them from the command
                        // list.
                        default:
                            break;
                    }
                }
        }
        // Spanned cells take the look of their origin cell.
        for (int i = 0; i < nr * nc; ++i)
            if (origin[i] != i) style[i] = style[origin[i]];

        heights.assign(nr, 0);
        for (int r = 0; r < nr; ++r)
            for (int c = 0; c < nc; ++c) {
                int i = idx(c, r);
                // Cells reaching over several rows wait for the next pass, which needs the heights
                // that the single-row cells give.
                if (origin[i] != i || span_r1[i] != r) continue;
                const CellStyle& s = style[i];
                heights[r] = std::max(heights[r], content_height(c, r) + s.tp + s.bp);
            }
        for (int r = 0; r < nr; ++r)
            for (int c = 0; c < nc; ++c) {
                int i = idx(c, r);
                if (origin[i] != i || span_r1[i] == r) continue;
                const CellStyle& s = style[i];
                double need = content_height(c, r) + s.tp + s.bp;
                double have = 0;
                for (int k = r; k <= span_r1[i]; ++k) have += heights[k];
                // What a tall span lacks is added to its last row: two rows of 20 under a cell
                // needing 55 become 20 and 35. Spans handled later already see the increase.
                if (need > have) heights[span_r1[i]] += need - have;
            }
        // Fixed heights come last and win even over taller contents. An entry of zero or less, or
        // a missing one, leaves the computed height.
        for (int r = 0; r < nr && r < static_cast<int>(fixed_heights.size()); ++r)
            if (fixed_heights[r] > 0) heights[r] = fixed_heights[r];
        // Running sums with one more entry than rows: heights 10, 20, 30 give 0, 10, 30, 60, so
        // rows a up to but not including b take `above[b] - above[a]`.
        above.assign(nr + 1, 0);
        for (int r = 0; r < nr; ++r) above[r + 1] = above[r] + heights[r];
        break_ok.assign(nr + 1, 1);
        // A break may not cut a span: one over rows 2 to 4 forbids breaks before 3 and 4, while
        // those before 2 and 5 stay open. The entry past the last row remains allowed, which
        // split_impl() relies on.
        for (int i = 0; i < nr * nc; ++i)
            if (origin[i] == i)
                for (int r = i / nc + 1; r <= span_r1[i]; ++r) break_ok[r] = 0;
    }
};

// The column widths decide the number of columns. Shorter rows are filled up with default cells so
// that each position can be indexed; a longer row throws.
Table::Table(std::vector<Row> rows, std::vector<double> col_widths, int repeat_rows)
    : d_(std::make_shared<Data>()) {
    d_->nc = static_cast<int>(col_widths.size());
    d_->nr = static_cast<int>(rows.size());
    for (auto& r : rows) {
        if (static_cast<int>(r.size()) > d_->nc)
            throw std::invalid_argument("table row has more cells than columns");
        r.resize(d_->nc);
    }
    d_->cells = std::move(rows);
    d_->colw = std::move(col_widths);
    d_->colx.resize(d_->nc);
    double x = 0;
    for (int c = 0; c < d_->nc; ++c) {
        d_->colx[c] = x;
        x += d_->colw[c];
    }
    // A header count beyond the table means that all rows are header rows.
    d_->repeat = std::clamp(repeat_rows, 0, d_->nr);
    to_ = d_->nr;
}

std::vector<int> Table::rows() const {
    std::vector<int> out(static_cast<size_t>(row_count()));
    for (int k = 0; k < row_count(); ++k) out[static_cast<size_t>(k)] = row(k);
    return out;
}

// Adds row by row in the order of the part instead of subtracting running sums, whose rounding may
// differ in the last digits.
double Table::exact_height() const {
    d_->resolve();
    double h = 0;
    for (int k = 0; k < row_count(); ++k) h += d_->heights[row(k)];
    return h;
}

namespace {
// Fills in the fields most commands share; callers set alignment or font name on the result
// themselves.
TableStyleCommand command(TableCmd k, CellRange r, double value = 0, Color color = BLACK) {
    TableStyleCommand c;
    c.cmd = k;
    c.range = r;
    c.value = value;
    c.color = color;
    return c;
}
}  // namespace

// Clearing the flag makes the next measurement, split or drawing work out styles and heights
// again.
Table& Table::add(TableStyleCommand c) {
    d_->cmds.push_back(std::move(c));
    d_->resolved = false;
    return *this;
}
Table& Table::background(CellRange r, const Color& c) {
    return add(command(TableCmd::background, r, 0, c));
}
// The width travels in the command's value; draw() skips rules whose width is zero or less.
Table& Table::line(TableCmd kind, CellRange r, double width, const Color& c) {
    return add(command(kind, r, width, c));
}
Table& Table::padding(CellRange r, double left, double right, double top, double bottom) {
    add(command(TableCmd::left_padding, r, left));
    add(command(TableCmd::right_padding, r, right));
    add(command(TableCmd::top_padding, r, top));
    return add(command(TableCmd::bottom_padding, r, bottom));
}
Table& Table::set(TableCmd kind, CellRange r, double value) {
    return add(command(kind, r, value));
}
Table& Table::valign(CellRange r, VAlign v) {
    TableStyleCommand c = command(TableCmd::valign, r);
    c.valign = v;
    return add(c);
}
Table& Table::align(CellRange r, Align a) {
    TableStyleCommand c = command(TableCmd::align, r);
    c.align = a;
    return add(c);
}
Table& Table::span(CellRange r) {
    return add(command(TableCmd::span, r));
}
// The leading goes in as a second command after the font, which would otherwise overwrite it. With
// `leading` at zero or below, 1.2 times the size stays in force.
Table& Table::font(CellRange r, const std::string& alias, double size, double leading) {
    TableStyleCommand c = command(TableCmd::font, r, size);
    c.font = alias;
    add(c);
    if (leading > 0) add(command(TableCmd::leading, r, leading));
    return *this;
}
Table& Table::text_color(CellRange r, const Color& c) {
    return add(command(TableCmd::text_color, r, 0, c));
}
Table& Table::set_h_align(Align a) {
    // Placing the table as a whole changes no cell or row, so nothing has to be resolved again.
    d_->halign = a;
    return *this;
}
Table& Table::set_row_heights(std::vector<double> heights) {
    d_->fixed_heights = std::move(heights);
    d_->resolved = false;
    return *this;
}

Align Table::h_align() const {
    return d_->halign;
}

// True if the clip height really hides something. A negative clip height means that the part is
// not clipped.
bool Table::cut() const {
    if (clip_h_ < 0) return false;
    return exact_height() > clip_h_ + 1e-6;
}

Size Table::wrap(double, double avail_h) {
    d_->resolve();
    // Far taller than the room: only the comparison counts, and the sums of the rows give it
    // without a walk over all of them. Where it may fit, the height is added up as drawn.
    const double sums = d_->above[lead_] + d_->above[to_] - d_->above[from_];
    // The sum covers the repeated header rows plus this part's own range: with running sums 0, 10,
    // 30, 60, one header row and the range from 2 to 3, it is 10 + 60 - 30 = 40. The margin of 1
    // keeps rounding from deciding a close case.
    double h = sums > avail_h + 1 ? sums : exact_height();
    if (clip_h_ >= 0) h = std::min(h, clip_h_);
    return {std::accumulate(d_->colw.begin(), d_->colw.end(), 0.0), h};
}

// Finds the last allowed break within the height and returns the two parts, or nothing if there is
// no such break. A forced split then cuts rows off instead. A part that is already clipped is not
// split again.
std::vector<FlowablePtr> Table::split_impl(double avail_h, bool forced) {
    d_->resolve();
    if (clip_h_ >= 0) return {};
    const int header = d_->repeat;
    const int n = row_count();
    // Rows of this part that are repeated header rows.
    int lead = 0;
    while (lead < n && row(lead) < header && row(lead) == lead) ++lead;
    double h = 0;
    int fit = 0;  // rows of this part that fit, at an allowed break
    for (int k = 0; k < n; ++k) {
        h += d_->heights[row(k)];
        if (h > avail_h + 1e-6) break;
        // After the last row the entry past the table's end is looked up, which is always allowed,
        // so a part that fits whole gets `fit == n` and no split.
        int next = k + 1 < n ? row(k + 1) : d_->nr;
        if (d_->break_ok[next]) fit = k + 1;
    }
    // The first k rows of this part, and the header with the rows from the k-th on; every
    // split leaves at least one row past the header rows in the first part.
    auto head = [&](int k, double clip) {
        // The row range ends before its upper bound, hence the + 1 after the last row kept.
        return std::make_shared<Table>(Part{}, d_, lead_, from_, row(k - 1) + 1, clip);
    };
    auto rest = [&](int k) { return std::make_shared<Table>(Part{}, d_, lead, row(k), to_, -1); };
    // With a header and rows of 20 each and 70 of room, the heights reach 60 after three rows: the
    // first part gets the header and two rows, the second the header again and the remainder.
    if (fit > lead && fit < n) return {head(fit, -1), rest(fit)};
    if (!forced) return {};
    // Not even one row fits on an empty page: draw the first rows cut off.
    int first = std::min(lead + 1, n);
    while (first < n && !d_->break_ok[row(first)]) ++first;
    // The clipped part holds the first row after the header and whatever a span ties to it. What
    // lies below `avail_h` is not shown on a later page; the next part starts with the following
    // row.
    std::vector<FlowablePtr> out{head(first, avail_h)};
    if (first < n) out.push_back(rest(first));
    return out;
}

std::vector<FlowablePtr> Table::split(double, double avail_h) {
    return split_impl(avail_h, false);
}
std::vector<FlowablePtr> Table::split_forced(double, double avail_h) {
    return split_impl(avail_h, true);
}

void Table::draw(Canvas& canvas, double x, double y) {
    if (!canvas.drawing()) return;
    Data& d = *d_;
    d.resolve();
    const int n = row_count();
    const Size size{std::accumulate(d.colw.begin(), d.colw.end(), 0.0),
                    clip_h_ >= 0 ? std::min(exact_height(), clip_h_) : exact_height()};
    const int nc = d.nc;
    // Top and bottom of each row of this part, by its position in the part.
    std::vector<double> tops(n), bottoms(n);
    // Rows are placed downwards from the top edge. In a clipped part they run on below `y`, where
    // the clip hides them.
    double cur = y + size.h;
    for (int k = 0; k < n; ++k) {
        tops[k] = cur;
        cur -= d.heights[row(k)];
        bottoms[k] = cur;
    }
    auto present = [&](int r) { return r >= 0 && r < d.nr && position(r) >= 0; };
    auto top = [&](int r) { return tops[position(r)]; };
    auto bottom = [&](int r) { return bottoms[position(r)]; };

    canvas.save_state();
    // The clip is 50 wider on both sides, so that it cuts in height while rules on the outer edges
    // keep their full width.
    if (clip_h_ >= 0) canvas.clip_rect(x - 50, y, size.w + 100, size.h);

    // Rectangle of the cell or span with origin `i`. Where a span's last rows are not in this
    // part, it ends at the lowest one that is.
    auto box = [&](int i, double& bx, double& by, double& bw, double& bh) {
        int oc = i % nc, orow = i / nc;
        int r1 = d.span_r1[i];
        while (r1 > orow && !present(r1)) --r1;
        bx = x + d.colx[oc];
        bw = d.colx[d.span_c1[i]] + d.colw[d.span_c1[i]] - d.colx[oc];
        by = bottom(r1);
        bh = top(orow) - bottom(r1);
    };

    // Backgrounds; neighbours of one colour in a row as one rectangle (fewer PDF operations).
    for (int k = 0; k < n; ++k) {
        const int r = row(k);
        std::optional<Color> colour;
        double rx = 0, ry = 0, rw = 0, rh = 0;
        auto flush = [&] {
            if (!colour) return;
            canvas.set_fill_color(*colour);
            canvas.rect(rx, ry, rw, rh, false, true);
            colour.reset();
        };
        for (int c = 0; c < nc; ++c) {
            int i = d.idx(c, r);
            if (d.origin[i] != i || !d.style[i].bg) continue;
            double bx, by, bw, bh;
            box(i, bx, by, bw, bh);
            // Exact comparison is intended to join just what touches: three equal cells of 50 side
            // by side become one rectangle of 150. A cell without a fill needs no flush, as the
            // gap it leaves fails the test on `bx`.
            if (colour && *colour == *d.style[i].bg && by == ry && bh == rh && bx == rx + rw) {
                rw += bw;
                continue;
            }
            flush();
            colour = *d.style[i].bg;
            rx = bx, ry = by, rw = bw, rh = bh;
        }
        flush();
    }

    // Contents.
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < nc; ++c) {
            const int r = row(k);
            int i = d.idx(c, r);
            if (d.origin[i] != i) continue;
            const Cell& cell = d.cells[r][c];
            if (std::holds_alternative<std::monostate>(cell)) continue;
            const CellStyle& s = d.style[i];
            double bx, by, bw, bh;
            box(i, bx, by, bw, bh);
            const double inner_w = bw - s.lp - s.rp;
            const double ch = d.content_height(c, r);
            // Top edge of the content. Centred, with a height of 40, paddings of 3 and content of
            // 10, it is by + 3 + (34 + 10) / 2 = by + 25, so the content spans 15 to 25 and its
            // middle is that of the cell.
            double ctop;
            if (s.va == VAlign::top)
                ctop = by + bh - s.tp;
            else if (s.va == VAlign::bottom)
                ctop = by + s.bp + ch;
            else
                ctop = by + s.bp + (bh - s.tp - s.bp + ch) / 2;
            // This shifts flowables narrower than the cell. A paragraph reports the full width
            // offered, so it starts at the left padding and its own alignment counts.
            auto place_x = [&](double w) {
                if (s.al == Align::right) return bx + bw - s.rp - w;
                if (s.al == Align::center) return bx + s.lp + (inner_w - w) / 2;
                return bx + s.lp;
            };
            if (auto* str = std::get_if<std::string>(&cell)) {
                canvas.save_state();
                canvas.set_font(s.font, s.size);
                canvas.set_fill_color(s.text);
                // The first baseline lies one font size below the top, the next ones a leading
                // apart: from 100 at size 10 and leading 12 they are 90 and 78.
                double base = ctop - s.size;
                for (auto ln : split_lines(*str)) {
                    if (s.al == Align::right)
                        canvas.draw_right_string(bx + bw - s.rp, base, ln);
                    else if (s.al == Align::center)
                        canvas.draw_centred_string(bx + s.lp + inner_w / 2, base, ln);
                    else
                        canvas.draw_string(bx + s.lp, base, ln);
                    base -= s.leading;
                }
                canvas.restore_state();
                continue;
            }
            std::vector<FlowablePtr> one;
            const std::vector<FlowablePtr>* list = std::get_if<std::vector<FlowablePtr>>(&cell);
            if (auto* f = std::get_if<FlowablePtr>(&cell)) {
                if (!*f) continue;
                // A single flowable is put in a list of one so that the loop below serves both
                // kinds of cell.
                one.push_back(*f);
                list = &one;
            }
            double yc = ctop;
            for (size_t k = 0; k < list->size(); ++k) {
                auto& f = (*list)[k];
                if (k > 0) yc -= f->space_before();
                // Wrapping at the cell's width comes before drawing, as it yields the height and,
                // for a paragraph, the lines to draw.
                Size fs = f->wrap(inner_w, 1e6);
                f->draw(canvas, place_x(fs.w), yc - fs.h);
                yc -= fs.h + f->space_after();
            }
        }

    // Lines, in the order of their commands.
    auto same = [&](int c1, int r1, int c2, int r2) {
        // A neighbour outside the table counts as a different cell, so rules on the outer edge are
        // kept, while those inside a span are dropped.
        if (c2 < 0 || c2 >= nc || r2 < 0 || r2 >= d.nr) return false;
        return d.origin[d.idx(c1, r1)] == d.origin[d.idx(c2, r2)];
    };
    // One stroke per command, its segments joined where they continue each other, so that
    // a rule across a row is one segment rather than one per cell.
    std::map<double, std::vector<std::pair<double, double>>> hsegs, vsegs;
    auto hline = [&](int c, double yy) {
        hsegs[yy].emplace_back(x + d.colx[c], x + d.colx[c] + d.colw[c]);
    };
    // Bottom comes before top so that the pair runs upwards, as the merging of segments expects.
    auto vline = [&](double xx, int r) { vsegs[xx].emplace_back(bottom(r), top(r)); };
    std::vector<std::array<double, 4>> strecken;
    auto stroke_all = [&] {
        for (auto* segs : {&hsegs, &vsegs}) {
            const bool horizontal = segs == &hsegs;
            for (auto& [at, list] : *segs) {
                std::sort(list.begin(), list.end());
                for (size_t k = 0; k < list.size();) {
                    double a = list[k].first, b = list[k].second;
                    // Sorted segments that touch or overlap are merged: 0-50, 50-110 and 200-260
                    // leave 0-110 and 200-260. Equal segments from repeated commands collapse into
                    // one.
                    for (++k; k < list.size() && list[k].first <= b; ++k)
                        b = std::max(b, list[k].second);
                    if (horizontal)
                        strecken.push_back({a, at, b, at});
                    else
                        strecken.push_back({at, a, at, b});
                }
            }
            segs->clear();
        }
        canvas.lines(strecken);
        strecken.clear();
    };
    // Commands in a row with one colour and width go out as one stroke: a year's grid marks
    // hundreds of single cells, each a command.
    std::optional<std::pair<Color, double>> pen;
    for (const auto& cmd : d.cmds) {
        const TableCmd k = cmd.cmd;
        const bool is_line = k == TableCmd::line_below || k == TableCmd::line_above ||
                             k == TableCmd::line_before || k == TableCmd::line_after ||
                             k == TableCmd::box || k == TableCmd::grid || k == TableCmd::inner_grid;
        if (!is_line || cmd.value <= 0) continue;
        auto g = d.norm(cmd.range);
        if (!g) continue;
        // Collected segments must go out before the new colour and width are set below, or they
        // would be drawn with those.
        if (pen && (!(pen->first == cmd.color) || pen->second != cmd.value)) stroke_all();
        pen = {cmd.color, cmd.value};
        canvas.set_stroke_color(cmd.color);
        canvas.set_line_width(cmd.value);
        // A grid is a box plus the rules between its cells.
        const bool outer = k == TableCmd::box || k == TableCmd::grid;
        const bool inner = k == TableCmd::grid || k == TableCmd::inner_grid;
        // the rows of this part inside the range; the segments are sorted before stroking
        for (int pk = 0; pk < n; ++pk) {
            const int r = row(pk);
            if (r < g->r0 || r > g->r1) continue;
            for (int c = g->c0; c <= g->c1; ++c) {
                // Inner rules are taken below and after a cell but not from the neighbour too, so
                // each is recorded once. The outer tests use the range's own rows: where a page
                // break cuts a box there is no rule at the cut, while a grid still has the one
                // below the row.
                bool below =
                    k == TableCmd::line_below || (outer && r == g->r1) || (inner && r < g->r1);
                bool above = k == TableCmd::line_above || (outer && r == g->r0);
                bool before = k == TableCmd::line_before || (outer && c == g->c0);
                bool after =
                    k == TableCmd::line_after || (outer && c == g->c1) || (inner && c < g->c1);
                if (below && !same(c, r, c, r + 1)) hline(c, bottom(r));
                if (above && !same(c, r, c, r - 1)) hline(c, top(r));
                if (before && !same(c, r, c - 1, r)) vline(x + d.colx[c], r);
                if (after && !same(c, r, c + 1, r)) vline(x + d.colx[c] + d.colw[c], r);
            }
        }
    }
    // The last group has no following pen change to send it out, and it needs the colour and width
    // still set here.
    stroke_all();
    canvas.restore_state();
}

}  // namespace pdf
