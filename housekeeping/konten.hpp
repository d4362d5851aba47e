#pragma once
// Which mail account can send the housekeeping list.
#include "core/einstellungen.hpp"

namespace housekeeping {

// The landlord's own account has a login and a password.
bool gmail_ok(const kern::Einstellungen& s);
// Some account can send: the guest account is ready or the landlord's is complete.
bool mail_ok(const kern::Einstellungen& s);

}  // namespace housekeeping
