#pragma once
// Steps of the guest mail, for its own source file and the tests.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/mailer/message.hpp"

namespace gast_mail {

// Envelope recipients: the pieces of To, of Cc, then of `bcc`.
std::vector<std::string> empfaenger(const mailer::Message& msg, std::string_view bcc);

// The sent folder among LIST data lines (as list_all gives them), or nothing.
std::optional<std::string> gesendet_aus_liste(const std::vector<std::string>& daten);

}  // namespace gast_mail
