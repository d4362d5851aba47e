/*
 * Judges from the settings passed in whether an account can send, and stores the recipient for
 * next time. Either account is enough for mail_ok.
 */
#include "housekeeping/konten.hpp"

#include "core/geheimnisse.hpp"
#include "core/transaktion.hpp"
#include "mail/gast_mail.hpp"

namespace housekeeping {

bool gmail_ok(const kern::Einstellungen& s) {
    // The password is judged by what passwort_lesen returns, so a stored value that yields an
    // empty text counts as no account.
    return !kern::einstellung(s, "smtp_benutzer").empty() &&
           !geheimnisse::passwort_lesen(kern::einstellung(s, "smtp_passwort")).empty();
}

bool gast_bereit(const kern::Einstellungen& s) {
    return gast_mail::anzeige_bereit(s);
}

bool mail_ok(const kern::Einstellungen& s) {
    return gast_bereit(s) || gmail_ok(s);
}

void empfaenger_merken(std::string_view an, std::string_view lang) {
    kern::transaktion([&](sql::Connection& con) {
        con.execute("INSERT OR REPLACE INTO settings(key,value) VALUES('housekeeping_email',?)",
                    {an});
        con.execute("INSERT OR REPLACE INTO settings(key,value) VALUES('housekeeping_sprache',?)",
                    {lang});
    });
}

}  // namespace housekeeping
