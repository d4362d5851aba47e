/*
 * Draws one page through cairo, turning coordinates that run up from the bottom-left into cairo's,
 * which run down from the top-left. Colours, font, line width and offset are kept in the canvas
 * and applied at each drawing call. Text goes to the batch when there is one and it accepts the
 * text, otherwise straight to pango. Shapes, images and clips flush the batch first, so that
 * gathered text keeps its place in the painting order.
 */
#include "lib/pdf/canvas.hpp"

#include <memory>

#include "lib/pdf/pango_detail.hpp"
#include "lib/pdf/text_batch.hpp"

namespace pdf {

// The batch is dropped without a cairo context, so a non-null batch_ implies a non-null cr_.
Canvas::Canvas(cairo_t* cr, double page_width, double page_height, int page_number, int page_count,
               detail::TextBatch* batch)
    : cr_(cr),
      batch_(cr ? batch : nullptr),
      width_(page_width),
      height_(page_height),
      page_number_(page_number),
      page_count_(page_count) {}

void Canvas::flush() const {
    if (batch_) batch_->flush();
}

cairo_t* Canvas::cairo() const {
    flush();
    return cr_;
}

void Canvas::save_state() {
    saved_.push_back({fill_, stroke_, line_width_, font_, size_, ox_, oy_});
    if (cr_) cairo_save(cr_);
}

void Canvas::restore_state() {
    // An unmatched call does nothing, which also keeps cairo_restore from running without its
    // cairo_save.
    if (saved_.empty()) return;
    const State& s = saved_.back();
    fill_ = s.fill;
    stroke_ = s.stroke;
    line_width_ = s.line_width;
    font_ = s.font;
    size_ = s.size;
    ox_ = s.ox;
    oy_ = s.oy;
    saved_.pop_back();
    // The batch is told while cairo still has the inner state, before the restore undoes its clip.
    if (batch_) batch_->before_restore();
    if (cr_) cairo_restore(cr_);
}

// The offset is not put into cairo's matrix, so code drawing through cairo() has to convert with
// dev_x and dev_y.
void Canvas::translate(double dx, double dy) {
    ox_ += dx;
    oy_ += dy;
}

std::pair<double, double> Canvas::absolute_position(double x, double y) const {
    return {ox_ + x, oy_ + y};
}

void Canvas::set_font(const std::string& alias, double size) {
    font_ = alias;
    size_ = size;
}
void Canvas::set_fill_color(const Color& c) {
    fill_ = c;
}
void Canvas::set_stroke_color(const Color& c) {
    stroke_ = c;
}
void Canvas::set_line_width(double w) {
    line_width_ = w;
}

void Canvas::text(double x, double y, std::string_view s, int anchor) {
    if (!cr_ || s.empty()) return;
    const auto laid = detail::plain_line(s, font_, size_);
    const double w = laid->width();
    // For x = 300 and a width of 80, the line starts at 300 with anchor 0, at 220 with a positive
    // anchor and at 260 with a negative one.
    const double left = anchor == 0 ? x : (anchor > 0 ? x - w : x - w / 2);
    if (batch_ && laid->runs() &&
        batch_->add(laid->runs(), laid->text().c_str(), dev_x(left), dev_y(y), fill_))
        return;
    draw_layout_line(laid->layout_line(), left, y, fill_);
}

void Canvas::draw_layout_line(PangoLayoutLine* line, double x, double y, const Color& c) {
    if (!cr_ || !line) return;
    if (batch_) {
        if (batch_->add(line, dev_x(x), dev_y(y), c)) return;
        // The batch declined this line and it is drawn directly, so text gathered earlier has to
        // go out before it.
        batch_->flush();
    }
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
    cairo_move_to(cr_, dev_x(x), dev_y(y));
    {
        const std::lock_guard lock(detail::font_guard());
        pango_cairo_show_layout_line(cr_, line);
    }
    cairo_new_path(cr_);
}

bool Canvas::draw_runs(GSList* runs, const char* text, double x, double y, const Color& c) {
    // True without a context, so that a measuring pass does not make the caller fall back to a
    // layout line.
    if (!cr_) return true;
    return batch_ && runs && batch_->add(runs, text, dev_x(x), dev_y(y), c);
}

void Canvas::draw_string(double x, double y, std::string_view s) {
    text(x, y, s, 0);
}
void Canvas::draw_right_string(double x, double y, std::string_view s) {
    text(x, y, s, 1);
}
void Canvas::draw_centred_string(double x, double y, std::string_view s) {
    text(x, y, s, -1);
}

double Canvas::string_width(std::string_view s, const std::string& alias, double size) {
    if (s.empty()) return 0;
    // Uses the same layout as text(), so measured and drawn widths agree.
    return detail::plain_line(s, alias, size)->width();
}

void Canvas::line(double x1, double y1, double x2, double y2) {
    if (!cr_) return;
    flush();
    cairo_set_source_rgb(cr_, stroke_.r, stroke_.g, stroke_.b);
    cairo_set_line_width(cr_, line_width_);
    cairo_move_to(cr_, dev_x(x1), dev_y(y1));
    cairo_line_to(cr_, dev_x(x2), dev_y(y2));
    cairo_stroke(cr_);
}

void Canvas::lines(const std::vector<std::array<double, 4>>& segments) {
    if (!cr_ || segments.empty()) return;
    flush();
    cairo_set_source_rgb(cr_, stroke_.r, stroke_.g, stroke_.b);
    cairo_set_line_width(cr_, line_width_);
    for (const auto& [x1, y1, x2, y2] : segments) {
        cairo_move_to(cr_, dev_x(x1), dev_y(y1));
        cairo_line_to(cr_, dev_x(x2), dev_y(y2));
    }
    cairo_stroke(cr_);
}

void Canvas::rect(double x, double y, double w, double h, bool stroke, bool fill) {
    if (!cr_) return;
    flush();
    // cairo's rectangle grows downwards, so its corner is the top edge. On a page 800 high without
    // offset, y = 100 and h = 50 give 650, and the shape covers 650 to 700.
    cairo_rectangle(cr_, dev_x(x), dev_y(y + h), w, h);
    if (fill) {
        cairo_set_source_rgb(cr_, fill_.r, fill_.g, fill_.b);
        // The fill keeps the path when an outline follows, which is then painted on top of it.
        if (stroke)
            cairo_fill_preserve(cr_);
        else
            cairo_fill(cr_);
    }
    if (stroke) {
        cairo_set_source_rgb(cr_, stroke_.r, stroke_.g, stroke_.b);
        cairo_set_line_width(cr_, line_width_);
        cairo_stroke(cr_);
    }
    cairo_new_path(cr_);
}

void Canvas::clip_rect(double x, double y, double w, double h) {
    if (!cr_) return;
    // Text gathered so far was placed before the clip and must go out unclipped. The clip itself
    // lasts until the matching restore_state.
    flush();
    if (batch_) batch_->clipped();
    cairo_rectangle(cr_, dev_x(x), dev_y(y + h), w, h);
    cairo_clip(cr_);
}

void Canvas::draw_jpeg(const JpegImage& img, double x, double y, double w, double h) {
    if (!cr_ || !img.surface) return;
    flush();
    // Confines the move and scaling to the image; the unit square drawn below becomes w by h
    // points.
    cairo_save(cr_);
    cairo_translate(cr_, dev_x(x), dev_y(y + h));
    // A one-pixel surface that the PDF fills with the whole JPEG (see JpegImage::surface).
    cairo_scale(cr_, w, h);
    cairo_set_source_surface(cr_, img.surface.get(), 0, 0);
    cairo_rectangle(cr_, 0, 0, 1, 1);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

}  // namespace pdf
