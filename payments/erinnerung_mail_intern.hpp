#pragma once
// The parts of the reminder mail, for its own source file and the tests.
#include <string>
#include <string_view>
#include <vector>

#include "lib/text/date.hpp"
#include "payments/erinnerung_mail.hpp"
#include "payments/erinnerungen.hpp"

namespace erinnerung_mail {

struct Zeile {
    std::string sym;
    std::string titel;
    std::string wann;
    bool rot = false;  // overdue: shown red
};

// "ÜBERFÄLLIG seit 5 Tagen", "heute", "morgen", "in 4 Tagen".
std::string wann_text(const zahlungen::Erinnerung& e);
// "1.234,50 €" with an ordinary blank before the sign.
std::string eur_text(double x);
// One line per entry, in the order given.
std::vector<Zeile> zeilen(const std::vector<zahlungen::Erinnerung>& liste,
                          const Hausnamen& hausnamen);

// Subject "Tavelund: 3 Erinnerungen – 05.03.2025" (or "keine fälligen Erinnerungen").
std::string betreff(size_t anzahl, const text::Date& heute);
std::string text_teil(const std::vector<Zeile>& z);
std::string html_teil(const std::vector<Zeile>& z, std::string_view betreff);

}  // namespace erinnerung_mail
