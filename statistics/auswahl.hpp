#pragma once
// What the page and the PDF share: the rows of the chosen departure year, the standard
// advance and the years that have data.
#include <string_view>
#include <vector>

#include "core/einstellungen.hpp"
#include "statistics/auswertung.hpp"

namespace nk_statistik {

// One or more ASCII digits.
bool nur_ziffern(std::string_view s);

// The rows departing in the year `jahr` names when it is digits only (a number beyond any
// year selects nothing); all rows for any other text. The order stays.
Zeilen auswaehlen(Zeilen alle, std::string_view jahr);

// `anzahlung_betrag` as a number; 400 when missing, empty, unreadable or zero.
double voraus_std(const kern::Einstellungen& s);

// Distinct departure years, newest first.
std::vector<int> jahre(const Zeilen& alle);

// Rows, evaluation and years of one request.
struct Auswahl {
    Zeilen zeilen;
    Auswertung st;
    std::vector<int> jahre;
};
Auswahl auswahl(std::string_view jahr, const kern::Einstellungen& s);

}  // namespace nk_statistik
