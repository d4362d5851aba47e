#pragma once
// The utility statistics page and its PDF report.
#include <string>
#include <string_view>

#include "core/einstellungen.hpp"
#include "lib/web/app.hpp"

namespace kern {
struct Kern;
}

namespace nk_statistik {

// Colour of electricity: the first "Korsande" house's colour, else the palette's second.
std::string strom_farbe();

web::Response nk_statistik_seite(web::Request& r);
web::Response nk_statistik_pdf(web::Request& r);

// Binds `nk_statistik_seite` and `nk_statistik_pdf`.
void einrichten(kern::Kern& A);

}  // namespace nk_statistik
