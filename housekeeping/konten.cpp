#include "housekeeping/konten.hpp"

namespace housekeeping {

bool gmail_ok(const kern::Einstellungen& s) {
    return !kern::einstellung(s, "smtp_benutzer").empty() &&
           !kern::einstellung(s, "smtp_passwort").empty();
}

bool mail_ok(const kern::Einstellungen& s) {
    return gmail_ok(s);
}

}  // namespace housekeeping
