/*
 * Draws a grouped bar chart on a value axis fitted to the data. BarChart::draw finds the largest
 * finite value and has nice_axis turn it into a top and a step, which then scale the grid lines,
 * labels and bar heights. Category bars follow and the legend comes last, all between one save and
 * one restore of the canvas state.
 */
#include "lib/pdf/chart.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pdf {

// Tries twelve steps around a fifth of the maximum and keeps the one whose interval count is
// nearest five: for 37 the step 10 wins, with top 40 and four intervals. Zero, negative, NaN or
// infinite input gets an axis up to 1, so draw has a nonzero top to divide by.
ValueAxis nice_axis(double max_value) {
    if (!(max_value > 0) || !std::isfinite(max_value)) return {1, 0.2};
    const double mag = std::pow(10.0, std::floor(std::log10(max_value / 5)));
    ValueAxis best{0, 0};
    double best_miss = 1e9;
    for (double m : {mag / 10, mag, mag * 10})
        for (double f : {1.0, 2.0, 2.5, 5.0}) {
            const double step = f * m;
            // The tolerance keeps a quotient a hair above a whole number from adding an interval.
            const double top = std::ceil(max_value / step - 1e-9) * step;
            const double miss = std::fabs(top / step - 5);
            // At equal distance, such as four against six intervals, the lower top wins.
            if (miss < best_miss - 1e-9 || (std::fabs(miss - best_miss) < 1e-9 && top < best.top)) {
                best = {top, step};
                best_miss = miss;
            }
        }
    return best;
}

namespace {
// Takes as many decimals as the step needs, at most four: step 0.25 needs two, so 0.5 becomes
// 0,50.
std::string axis_label(double v, double step) {
    int decimals = 0;
    while (decimals < 4 && std::fabs(step * std::pow(10.0, decimals) -
                                     std::round(step * std::pow(10.0, decimals))) > 1e-9)
        ++decimals;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    for (auto& c : s)
        if (c == '.') c = ',';
    return s;
}
}  // namespace

void BarChart::draw(Canvas& c, double x, double y) {
    if (!c.drawing()) return;
    const double px = x + s_.plot_x, py = y + s_.plot_y;
    double max_v = 0;
    for (const auto& se : s_.series)
        for (double v : se.values)
            if (std::isfinite(v)) max_v = std::max(max_v, v);
    const ValueAxis ax = nice_axis(max_v);
    c.save_state();
    c.set_font(s_.font, s_.label_size);
    c.set_fill_color(s_.label_color);
    c.set_stroke_color(s_.grid_color);
    c.set_line_width(0.5);
    const int steps = static_cast<int>(std::round(ax.top / ax.step));
    for (int i = 0; i <= steps; ++i) {
        double v = i * ax.step;
        double gy = py + s_.plot_h * v / ax.top;
        c.line(px, gy, px + s_.plot_w, gy);
        c.draw_right_string(px - 3, gy - s_.label_size * 0.35, axis_label(v, ax.step));
    }
    const size_t n_cat = s_.categories.size();
    const size_t n_ser = s_.series.size();
    if (n_cat > 0) {
        // With the default proportions and two series a group is 20 + 1 + 6 = 27 units; a group 54
        // wide then gives scale 2.
        const double units =
            n_ser * s_.bar + (n_ser > 0 ? (n_ser - 1) * s_.bar_gap : 0) + s_.group_gap;
        const double group_w = s_.plot_w / n_cat;
        const double scale = group_w / units;
        for (size_t k = 0; k < n_cat; ++k) {
            const double gx = px + k * group_w + s_.group_gap * scale / 2;
            for (size_t j = 0; j < n_ser; ++j) {
                const auto& se = s_.series[j];
                // Missing, non-finite and negative values draw no bar, but their slot stays, so
                // later series keep their place.
                double v = k < se.values.size() && std::isfinite(se.values[k]) ? se.values[k] : 0;
                v = std::max(0.0, v);
                const double bh = s_.plot_h * v / ax.top;
                if (bh > 0) {
                    c.set_fill_color(se.color);
                    c.rect(gx + j * (s_.bar + s_.bar_gap) * scale, py, s_.bar * scale, bh, false,
                           true);
                }
            }
            c.set_fill_color(s_.label_color);
            c.draw_centred_string(px + (k + 0.5) * group_w, py - s_.label_size - 3,
                                  s_.categories[k]);
        }
    }
    // Legend: a swatch and the name per series, top to bottom.
    c.set_font(s_.font, s_.legend_size);
    const double sw = s_.legend_size, row = s_.legend_size * 1.6;
    for (size_t j = 0; j < n_ser; ++j) {
        // ty is the top edge of the row; swatch and name sit below it.
        const double ty = y + s_.legend_y - j * row;
        c.set_fill_color(s_.series[j].color);
        c.rect(x + s_.legend_x, ty - sw, sw, sw, false, true);
        c.set_fill_color(s_.label_color);
        c.draw_string(x + s_.legend_x + sw + 4, ty - sw + 1, s_.series[j].name);
    }
    c.restore_state();
}

}  // namespace pdf
