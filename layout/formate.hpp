#pragma once
// German money, number, date and age-limit texts of the landlord's PDFs, whatever
// the guest's language. Shared by the booking sheet and the reports.
#include <string>
#include <utility>
#include <vector>

#include "language/wert.hpp"

namespace layout {

// Weekday names, Monday first.
extern const std::vector<std::string> WT;

// "1.234,50 €"; "–" for nothing or the empty text. Texts are read in point notation;
// anything that is no number throws Fehler.
std::string eur(const i18n::Wert& v);
// "1.234,57"; an all-zero fraction is dropped ("5", never "5,00"); "" for nothing.
std::string num(const i18n::Wert& v, int nd = 2);
// "03.05.2024", with the flag "Freitag, 03.05.2024"; "–" for an empty value. A text
// is read from its first ten characters as an ISO date; anything else throws Fehler.
std::string d(const i18n::Wert& v, bool lang = false);
// The children's age limit of the settings.
int alter();

}  // namespace layout
