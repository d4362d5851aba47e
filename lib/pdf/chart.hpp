#pragma once
#include <string>
#include <vector>

#include "lib/pdf/flowable.hpp"

// Grouped bar chart: one group of bars per category, one bar per series, a value
// axis from 0 with round steps and grid lines, labels and a legend with swatches.
namespace pdf {

struct BarSeries {
    std::string name;
    Color color;
    std::vector<double> values;  // one per category; missing values count as 0
};

struct BarChartSpec {
    double width = 0, height = 0;                           // the drawing
    double plot_x = 0, plot_y = 0, plot_w = 0, plot_h = 0;  // from its lower-left corner
    std::vector<std::string> categories;
    std::vector<BarSeries> series;
    std::string font = "Helvetica";
    double label_size = 7;
    double legend_size = 8;
    Color label_color = BLACK;
    Color grid_color{0.85, 0.85, 0.85};
    double legend_x = 0, legend_y = 0;            // upper-left corner of the legend
    double bar = 10, bar_gap = 1, group_gap = 6;  // proportions
};

struct ValueAxis {
    double top = 1, step = 1;
};
// Round steps (1, 2, 2.5 or 5 times a power of ten) giving about five intervals.
ValueAxis nice_axis(double max_value);

class BarChart : public Flowable {
  public:
    explicit BarChart(BarChartSpec spec) : s_(std::move(spec)) {}
    Size wrap(double, double) override { return {s_.width, s_.height}; }
    void draw(Canvas& canvas, double x, double y) override;

  private:
    BarChartSpec s_;
};

}  // namespace pdf
