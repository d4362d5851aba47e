#pragma once
// The reminder list as one German mail to the landlord (plain text with an HTML alternative).
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lib/mailer/message.hpp"
#include "lib/text/date.hpp"
#include "payments/erinnerungen.hpp"

namespace erinnerung_mail {

// Weekday abbreviations, Monday first.
extern const std::vector<std::string> WT;

struct Zeile {
    std::string sym;
    std::string titel;
    std::string wann;
    bool rot = false;  // overdue: shown red
};

using Hausnamen = std::map<long long, std::string>;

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

mailer::Message nachricht_bauen(const std::vector<zahlungen::Erinnerung>& liste,
                                const Hausnamen& hausnamen, const text::Date& heute,
                                std::string_view absender, std::string_view empfaenger);

}  // namespace erinnerung_mail
