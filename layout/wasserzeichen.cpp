/*
 * Paints a photo across the page behind the content that follows, scaled to the page width less 30
 * mm and clipped in height.
 */
#include "layout/wasserzeichen.hpp"

#include <algorithm>

namespace layout {

using pdf::mm;

void Wasserzeichen::draw(pdf::Canvas& c, double x, double y) {
    c.save_state();
    c.translate(x, y);
    const auto [x_abs, y_abs] = c.absolute_position(0, 0);
    // At 500 pt above the page bottom with 100 pt reserved, 500 - 45 - 100 leaves about 355 pt;
    // the result never drops below 40 mm.
    const double frei = std::max(40 * mm, y_abs - 16 * mm - reserve_h_);
    const double w = c.width() - 30 * mm;
    const double h = w * bild_.height / bild_.width;
    // The origin has moved to x, so its absolute position is subtracted to centre the photo on the
    // page.
    const double links = (c.width() - w) / 2 - x_abs;
    // Picture and visible area both start 2 pt below the position.
    c.clip_rect(links, -frei - 2, w, frei);
    c.draw_jpeg(bild_, links, -h - 2, w, h);
    c.restore_state();
}

}  // namespace layout
