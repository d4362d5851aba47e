#pragma once
// The utility bills of the spreadsheet ("nk_excel.json" in the program folder), written
// once into the stays they belong to, and the person counts corrected after them.
namespace uebernahme {

// Runs once the booking takeover has run; marker `nk_excel_import`.
void nk_excel_import();
// Runs once the utility-bill takeover has run; marker `nk_personen_korrigiert`.
void nk_personen_korrigieren();

}  // namespace uebernahme
