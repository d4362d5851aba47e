/*
 * Breaks marked-up text into lines at a given width and draws them at a fixed leading. Wrapping
 * and splitting go through layout(), which takes a finished result from the document cache if one
 * is open, and otherwise tries lines shaped one by one before falling back to a full pango layout.
 * Splitting copies the paragraph: both parts point at the same laid-out lines and differ in their
 * line range and in which outer spacing they keep. Drawing needs an earlier wrap or split, since
 * it does nothing without laid-out lines.
 */
#include "lib/pdf/paragraph.hpp"

#include <array>
#include <cmath>
#include <functional>

#include "lib/pdf/fonts.hpp"

#include "lib/pdf/pango_detail.hpp"

namespace pdf {

// Either `layout` or `shaped` is filled, and neither for empty text. An index into `lines` is also
// the index into `shaped`.
struct Paragraph::Laid {
    double width = -1;
    detail::GPtr<PangoLayout> layout;
    // lines shaped without a layout; the layout is made only if a renderer needs it
    std::vector<std::unique_ptr<detail::StyledLine>> shaped;
    std::function<detail::GPtr<PangoLayout>()> make;
    struct Line {
        PangoLayoutLine* line;  // owned by layout; null for `shaped`
        double x;               // left offset from alignment
        double ascent;
    };
    std::vector<Line> lines;
};

namespace {

void configure(PangoLayout* l, const ParagraphStyle& s, int width) {
    pango_layout_set_width(l, width);
    pango_layout_set_wrap(l, s.break_words ? PANGO_WRAP_WORD_CHAR : PANGO_WRAP_WORD);
    switch (s.align) {
        case Align::left:
            pango_layout_set_alignment(l, PANGO_ALIGN_LEFT);
            break;
        case Align::right:
            pango_layout_set_alignment(l, PANGO_ALIGN_RIGHT);
            break;
        case Align::center:
            pango_layout_set_alignment(l, PANGO_ALIGN_CENTER);
            break;
        case Align::justify:
            // Justification is a separate switch in pango, so the alignment itself stays left and
            // decides where the last line goes.
            pango_layout_set_alignment(l, PANGO_ALIGN_LEFT);
            pango_layout_set_justify(l, TRUE);
            break;
    }
}

// Where a layout of `width` puts a line of `line_width` (pango units): the last line of a
// justified paragraph stays left.
int x_offset(Align a, int width, int line_width) {
    if (a == Align::right) return width - line_width;
    if (a != Align::center) return 0;
    int x = (width - line_width) / 2;
    // When both widths are whole units the offset is rounded to a whole unit too: 100 and 51 units
    // leave 24.5, which becomes 25.
    if (((width | line_width) & (PANGO_SCALE - 1)) == 0) x = PANGO_UNITS_ROUND(x);
    return x;
}

// Leading and colour are left out of the key because they are applied when drawing, so paragraphs
// differing just in these share lines. The zero bytes keep mark-up and font name from running into
// each other.
std::string schluessel(const std::string& markup, const ParagraphStyle& s, double w) {
    std::string k;
    k.reserve(markup.size() + s.font.size() + 40);
    k += markup;
    k += '\0';
    k += s.font;
    k += '\0';
    const double zahlen[] = {s.size, w};
    k.append(reinterpret_cast<const char*>(zahlen), sizeof zahlen);
    k += static_cast<char>(s.align);
    k += s.break_words ? 'b' : 'w';
    const unsigned g = font_generation();
    k.append(reinterpret_cast<const char*>(&g), sizeof g);
    return k;
}

// One copy of each style in use: a table gives thousands of cells the same few styles, and a
// copy per cell would be thousands of small blocks held as long as the document.
std::shared_ptr<const ParagraphStyle> shared_style(ParagraphStyle&& s) {
    thread_local std::array<std::shared_ptr<const ParagraphStyle>, 8> recent;
    thread_local size_t next = 0;
    for (const auto& r : recent)
        if (r && *r == s) return r;
    auto neu = std::make_shared<const ParagraphStyle>(std::move(s));
    // The eight slots are reused in turn; a style pushed out lives on in the paragraphs that hold
    // it.
    recent[next++ % recent.size()] = neu;
    return neu;
}

}  // namespace

SharedLayoutScope::SharedLayoutScope() {
    detail::open_document_cache();
}

SharedLayoutScope::~SharedLayoutScope() {
    detail::close_document_cache();
}

Paragraph::Paragraph(std::string markup, ParagraphStyle style)
    : markup_(std::make_shared<const std::string>(std::move(markup))),
      style_(shared_style(std::move(style))) {}

double Paragraph::space_before() const {
    return is_head_ ? style_->space_before : 0;
}
double Paragraph::space_after() const {
    return is_tail_ ? style_->space_after : 0;
}

void Paragraph::layout(double avail_w) {
    // A split part keeps its lines whatever width is offered: its range counts lines of the first
    // layout, and breaking anew would make it point at other words.
    if (laid_ && (laid_->width == avail_w || first_ > 0 || last_ >= 0)) return;
    detail::DocumentCache* geteilt = detail::document_cache();
    std::string k;
    if (geteilt) {
        k = schluessel(*markup_, *style_, avail_w);
        if (const auto it = geteilt->paragraphs.find(k); it != geteilt->paragraphs.end()) {
            laid_ = std::static_pointer_cast<Laid>(it->second);
            return;
        }
    }
    auto laid = std::make_shared<Laid>();
    laid->width = avail_w;
    StyledText st = parse_markup(*markup_);
    // At least one point wide, because pango reads a negative width as "do not wrap".
    const int width = static_cast<int>(std::max(1.0, avail_w) * PANGO_SCALE);
    if (!st.text.empty())
        laid->shaped =
            detail::StyledLine::lines(st, style_->font, style_->size, width, style_->break_words,
                                      style_->align == Align::justify);
    if (!laid->shaped.empty()) {
        for (const auto& one : laid->shaped)
            laid->lines.push_back(
                {nullptr, x_offset(style_->align, width, one->width()) / double(PANGO_SCALE),
                 one->ascent() / double(PANGO_SCALE)});
        // Holds the text and a share of the style itself, since the cached lines can outlive this
        // paragraph.
        laid->make = [st = std::move(st), style = style_, width] {
            auto l = detail::make_layout(st, style->font, style->size);
            configure(l.get(), *style, width);
            return l;
        };
    } else if (!st.text.empty()) {
        laid->layout = detail::make_layout(st, style_->font, style_->size);
        PangoLayout* l = laid->layout.get();
        configure(l, *style_, width);
        PangoLayoutIter* it = pango_layout_get_iter(l);
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(it, nullptr, &logical);
            int baseline = pango_layout_iter_get_baseline(it);
            // Logical top and baseline are both measured from the top of the layout, so their
            // difference is the ascent of this line alone.
            laid->lines.push_back({pango_layout_iter_get_line_readonly(it),
                                   logical.x / double(PANGO_SCALE),
                                   (baseline - logical.y) / double(PANGO_SCALE)});
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
    }
    if (geteilt) geteilt->paragraphs.emplace(std::move(k), laid);
    laid_ = std::move(laid);
}

int Paragraph::line_count() const {
    if (!laid_) return 0;
    int end = last_ < 0 ? static_cast<int>(laid_->lines.size()) : last_;
    return end - first_;
}

Size Paragraph::wrap(double avail_w, double) {
    layout(avail_w);
    return {avail_w, line_count() * style_->leading};
}

// Cuts after the last line that fits: with leading 12 and 30 of room, 30 / 12 gives 2 lines. The
// small addend keeps rounding from losing a line that fits exactly. Empty if the whole part fits
// or fewer than `min_lines` do.
std::vector<FlowablePtr> Paragraph::split_at(double avail_w, double avail_h, int min_lines) {
    layout(avail_w);
    const int n = line_count();
    int fit = static_cast<int>(std::floor((avail_h + 1e-6) / style_->leading));
    if (fit >= n || fit < min_lines || fit < 1) return {};
    auto head = std::make_shared<Paragraph>(*this);
    auto tail = std::make_shared<Paragraph>(*this);
    head->last_ = first_ + fit;
    head->is_tail_ = false;
    tail->first_ = first_ + fit;
    tail->is_head_ = false;
    return {head, tail};
}

std::vector<FlowablePtr> Paragraph::split(double avail_w, double avail_h) {
    // No single first line left alone at the foot of a frame.
    return split_at(avail_w, avail_h, line_count() > 1 ? 2 : 1);
}

std::vector<FlowablePtr> Paragraph::split_forced(double avail_w, double avail_h) {
    return split_at(avail_w, avail_h, 1);
}

void Paragraph::draw(Canvas& canvas, double x, double y) {
    if (!canvas.drawing() || !laid_ || (!laid_->layout && laid_->shaped.empty())) return;
    const int n = line_count();
    const double top = y + n * style_->leading;
    double baseline = 0;
    // Made here where only pango's renderer draws a shaped line: the laid-out lines are shared
    // by equal paragraphs, which may be drawn on other threads at the same time.
    detail::GPtr<PangoLayout> own;
    for (int i = 0; i < n; ++i) {
        const auto& line = laid_->lines[first_ + i];
        // `y` is the bottom edge. Two lines of leading 12 at y = 100 have their top at 124; with
        // an ascent of 9 the baselines are 115 and 103. Later ascents play no part.
        baseline = i == 0 ? top - line.ascent : baseline - style_->leading;
        PangoLayoutLine* drawn = line.line;
        if (!drawn) {
            const detail::StyledLine& one = *laid_->shaped[first_ + i];
            if (canvas.draw_runs(one.runs(), one.text().c_str(), x + line.x, baseline,
                                 style_->color))
                continue;
            if (!own) own = laid_->make();
            // The layout holds the whole paragraph, not this part, hence the offset by `first_`.
            drawn = pango_layout_get_line_readonly(own.get(), first_ + i);
        }
        canvas.draw_layout_line(drawn, x + line.x, baseline, style_->color);
    }
}

}  // namespace pdf
