/*
 * Draws the electricity and the water chart as SVG text inside HTML figures. `diagramm_svg` runs
 * once per quantity: it finds the largest monthly value over all houses, lets `pdf::nice_axis`
 * choose the scale, then writes axis, month groups and legend into one string. `wert` picks the
 * quantity and reads a missing value as 0; `zahl` formats numbers for the reader, `k` formats
 * coordinates.
 */
#include "statistics/diagramm.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "lib/jinja/jinja.hpp"
#include "lib/pdf/chart.hpp"

namespace nk_statistik {

namespace {

// Geometry in SVG units; the plot leaves room for axis labels left and the legend right.
constexpr double BREITE = 860, HOEHE = 250;
constexpr double PX = 48, PY = 14, PW = 640, PH = 196;
// 48 + 640 + 22 = 710, which leaves 150 of the 860 units for the legend.
constexpr double LEGENDE_X = PX + PW + 22;

// Takes the fewest decimals, at most four, that show the step exactly, so all labels of an axis
// match: a step of 0.25 needs two, and 1.5 prints as "1,50". The tolerance absorbs binary rounding
// errors.
std::string zahl(double v, double schritt) {
    int stellen = 0;
    while (stellen < 4 && std::fabs(schritt * std::pow(10.0, stellen) -
                                    std::round(schritt * std::pow(10.0, stellen))) > 1e-9)
        ++stellen;
    std::string s = fmt::format("{:.{}f}", v, stellen);
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

std::string k(double x) {
    // SVG coordinates need a decimal point, so the comma of `zahl` must not be used here.
    return fmt::format("{:.2f}", x);
}

double wert(const MonatEintrag& m, Groesse was) {
    if (was == Groesse::kwh_nacht) return m.kwh_nacht.value_or(0);
    return m.liter_tag ? static_cast<double>(*m.liter_tag) : 0.0;
}

// One <figure> with heading and SVG; nothing when there are no houses.
std::string diagramm_svg(const Auswertung& st, Groesse was) {
    if (st.haeuser.empty()) return "";
    const bool strom = was == Groesse::kwh_nacht;
    double max_v = 0;
    for (const auto& h : st.haeuser)
        for (const auto& m : h.monate) {
            const double v = wert(m, was);
            // An infinite or NaN value must not set the scale for all bars.
            if (std::isfinite(v)) max_v = std::max(max_v, v);
        }
    const pdf::ValueAxis ax = pdf::nice_axis(max_v);
    const char* titel = strom ? "Ø Stromverbrauch je Tag (kWh) nach Anreisemonat"
                              : "Ø Wasserverbrauch je Tag (Liter) nach Anreisemonat";
    std::string s;
    s.reserve(8000);
    s += fmt::format(
        "<figure class=\"diagramm\" data-diagramm=\"{}\"><figcaption>{}</figcaption>"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 {} {}\" role=\"img\" "
        "aria-label=\"{}\">",
        strom ? "strom" : "wasser", titel, BREITE, HOEHE, titel);
    // Rounded because a quotient can fall just short: 0.6 / 0.2 gives 2.9999999999999996, and
    // cutting it would lose the top line.
    const int schritte = static_cast<int>(std::round(ax.top / ax.step));
    s += "<g class=\"achse\">";
    for (int i = 0; i <= schritte; ++i) {
        const double v = i * ax.step;
        // SVG's y grows downward: 0 lies at 210, the top value at 14.
        const double y = PY + PH - PH * v / ax.top;
        s += fmt::format(
            "<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" stroke=\"#DDD6C8\"/>"
            "<text x=\"{}\" y=\"{}\" text-anchor=\"end\">{}</text>",
            k(PX), k(y), k(PX + PW), k(y), k(PX - 6), k(y + 3.5), zahl(v, ax.step));
    }
    s += "</g>";
    // Bar : gap : month gap = 10 : 1 : 6, the months sharing the width equally.
    const size_t n = st.haeuser.size();
    // Two houses give 20 + 1 + 6 = 27 units per month.
    const double einheiten = n * 10.0 + (n - 1) * 1.0 + 6.0;
    const double gruppe = PW / 12, f = gruppe / einheiten;
    for (size_t m = 0; m < 12; ++m) {
        // Half of the month gap goes before the first bar, which centres the bars over the label.
        const double gx = PX + m * gruppe + 3.0 * f;
        // The first house supplies the month names, and every house is indexed by the same `m`, so
        // each needs twelve months in the same order.
        s += fmt::format("<g class=\"monat\" data-monat=\"{}\">",
                         st.haeuser.front().monate[m].monat);
        for (size_t j = 0; j < n; ++j) {
            const auto& h = st.haeuser[j];
            // Rect heights must not be negative. With 0.0 as first argument, `std::max` also
            // returns 0.0 for NaN.
            const double v = std::max(0.0, wert(h.monate[m], was));
            const double bh = PH * v / ax.top;
            s += fmt::format(
                "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\"><title>{}: "
                "{}</title></rect>",
                k(gx + j * 11.0 * f), k(PY + PH - bh), k(10.0 * f), k(bh), h.farbe,
                jinja::escape(h.name), zahl(v, strom ? 0.1 : 1));
        }
        s += fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"middle\">{}</text></g>",
                         k(PX + (m + 0.5) * gruppe), k(PY + PH + 16),
                         st.haeuser.front().monate[m].monat);
    }
    s += "<g class=\"legende\">";
    for (size_t j = 0; j < n; ++j) {
        const double y = PY + j * 18.0;
        s += fmt::format(
            "<rect x=\"{}\" y=\"{}\" width=\"11\" height=\"11\" fill=\"{}\"/>"
            "<text x=\"{}\" y=\"{}\">{}</text>",
            k(LEGENDE_X), k(y), st.haeuser[j].farbe, k(LEGENDE_X + 16), k(y + 10),
            jinja::escape(st.haeuser[j].name));
    }
    s += "</g></svg></figure>";
    return s;
}

}  // namespace

std::string diagramme_svg(const Auswertung& st) {
    return diagramm_svg(st, Groesse::kwh_nacht) + diagramm_svg(st, Groesse::liter_tag);
}

}  // namespace nk_statistik
