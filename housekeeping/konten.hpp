#pragma once
// Which mail account can send the housekeeping list, and the remembered recipient.
#include <string_view>

#include "core/einstellungen.hpp"

namespace housekeeping {

// The landlord's own account has a login and a password that can be read here.
bool gmail_ok(const kern::Einstellungen& s);
// The guest account is complete; an unusable port counts as not ready.
bool gast_bereit(const kern::Einstellungen& s);
// Some account can send.
bool mail_ok(const kern::Einstellungen& s);

// Stores the recipient and the list language for the next mail, both or neither.
void empfaenger_merken(std::string_view an, std::string_view lang);

}  // namespace housekeeping
