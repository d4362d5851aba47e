#pragma once
// The spreadsheet's booking list ("excel_buchungen.json" in the program folder) merged once
// with the stored bookings and guests; marker `excel_buchungen_import`.
namespace uebernahme {

void excel_buchungen_import();

}  // namespace uebernahme
