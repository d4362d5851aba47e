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

using Hausnamen = std::map<long long, std::string>;

mailer::Message nachricht_bauen(const std::vector<zahlungen::Erinnerung>& liste,
                                const Hausnamen& hausnamen, const text::Date& heute,
                                std::string_view absender, std::string_view empfaenger);

}  // namespace erinnerung_mail
