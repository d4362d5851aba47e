#pragma once
// The housekeeping list: an A4 landscape PDF for the cleaning staff with a table of stays per
// house and one cleaning schedule over all houses.
#include <string>

#include "housekeeping/daten.hpp"

namespace housekeeping {

// `kontakt` on one line; `checkin`/`checkout` as typed in the settings. Gives the PDF bytes.
std::string erstellen(const Plan& haeuser, const text::Date& von, const text::Date& bis,
                      const std::string& lang, const std::string& vermieter,
                      const std::string& kontakt, const std::string& checkin,
                      const std::string& checkout, const std::string& notiz = "");

}  // namespace housekeeping
