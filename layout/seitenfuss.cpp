/*
 * Draws a footer line on a page, directly or through a callback that owns its copy of the settings
 * and so can outlive the caller's.
 */
#include "layout/seitenfuss.hpp"

#include <utility>

namespace layout {

void seitenfuss_zeichnen(pdf::Canvas& c, const Seitenfuss& f) {
    static const pdf::Color grau = pdf::Color::from("#6B7A80");
    // Saving and restoring keeps font and colour from affecting later drawing.
    c.save_state();
    c.set_font(f.schrift, f.groesse);
    c.set_fill_color(grau);
    if (!f.links.empty()) c.draw_string(f.rand, f.grundlinie, f.links);
    c.draw_right_string(c.width() - f.rand, f.grundlinie,
                        f.titel + " · " + f.seite + " " + std::to_string(c.page_number()));
    c.restore_state();
}

pdf::PageCallback seitenfuss(Seitenfuss f) {
    return [f = std::move(f)](pdf::Canvas& c) { seitenfuss_zeichnen(c, f); };
}

}  // namespace layout
