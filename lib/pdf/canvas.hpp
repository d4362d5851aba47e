#pragma once
#include <cairo.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/pdf/geometry.hpp"
#include "lib/pdf/image.hpp"

struct _PangoLayoutLine;
struct _GSList;

// The drawing surface of one page. Coordinates are points from the bottom-left
// corner of the page, y upwards. Without a cairo context (a measure-only pass)
// every drawing call is a no-op.
namespace pdf {

namespace detail {
class TextBatch;
}

class Canvas {
  public:
    // With a batch, text is gathered there and drawn in few operations (the document's pages).
    Canvas(cairo_t* cr, double page_width, double page_height, int page_number, int page_count,
           detail::TextBatch* batch = nullptr);

    int page_number() const { return page_number_; }
    int page_count() const { return page_count_; }
    double width() const { return width_; }
    double height() const { return height_; }
    bool drawing() const { return cr_ != nullptr; }
    // For drawing with cairo directly: gathered text goes out first.
    cairo_t* cairo() const;

    void save_state();
    void restore_state();
    void translate(double dx, double dy);
    // Page position of a point given in the current (translated) coordinates.
    std::pair<double, double> absolute_position(double x, double y) const;

    void set_font(const std::string& alias, double size);
    void set_fill_color(const Color& c);
    void set_stroke_color(const Color& c);
    void set_line_width(double w);

    // Plain text (no mark-up) on a baseline at y, in the current font and fill colour.
    void draw_string(double x, double y, std::string_view text);
    void draw_right_string(double x_right, double y, std::string_view text);
    void draw_centred_string(double x_centre, double y, std::string_view text);
    static double string_width(std::string_view text, const std::string& alias, double size);
    // A line laid out by pango, its baseline starting at (x, y), in colour c where its text
    // sets none.
    void draw_layout_line(_PangoLayoutLine* line, double x, double y, const Color& c);
    // Shaped runs of `text` the same way where the page gathers text; false (nothing drawn):
    // only pango's renderer can draw them, from a layout line.
    bool draw_runs(_GSList* runs, const char* text, double x, double y, const Color& c);

    void line(double x1, double y1, double x2, double y2);
    // Many segments (x1, y1, x2, y2) stroked as one path, in the current stroke colour.
    void lines(const std::vector<std::array<double, 4>>& segments);
    void rect(double x, double y, double w, double h, bool stroke, bool fill);
    void clip_rect(double x, double y, double w, double h);
    void draw_jpeg(const JpegImage& img, double x, double y, double w, double h);

    // Device coordinates for cairo (y downwards, origin top-left).
    double dev_x(double x) const { return ox_ + x; }
    double dev_y(double y) const { return height_ - (oy_ + y); }

  private:
    struct State {
        Color fill = BLACK, stroke = BLACK;
        double line_width = 1;
        std::string font = "Helvetica";
        double size = 12;
        double ox = 0, oy = 0;
    };
    cairo_t* cr_;
    detail::TextBatch* batch_;
    double width_, height_;
    int page_number_, page_count_;
    Color fill_ = BLACK, stroke_ = BLACK;
    double line_width_ = 1;
    std::string font_ = "Helvetica";
    double size_ = 12;
    double ox_ = 0, oy_ = 0;
    std::vector<State> saved_;

    void text(double x, double y, std::string_view text, int anchor);
    void flush() const;
};

}  // namespace pdf
