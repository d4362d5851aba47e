#pragma once
// The two charts of the statistics page as inline SVG, drawn from the evaluation: per
// arrival month a bar per house in its colour, a value axis and a legend. No script.
#include <string>

#include "statistics/auswertung.hpp"

namespace nk_statistik {

enum class Groesse { kwh_nacht, liter_tag };

// Both charts, electricity first.
std::string diagramme_svg(const Auswertung& st);

}  // namespace nk_statistik
