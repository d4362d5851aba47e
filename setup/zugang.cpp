/*
 * Recognises the credential keys and saves new values for them. The ngrok token goes straight to
 * the calendar feeds code; a password is first compared with the one in the settings and written
 * only when it differs.
 */
#include "setup/zugang.hpp"

#include "calendar_feeds/oeffentlich.hpp"
#include "core/einstellungen.hpp"
#include "core/geheimnisse.hpp"

namespace einrichtung {

bool ist_zugang(std::string_view key) {
    return key == "smtp_passwort" || key == "gast_passwort" || key == "ngrok_token";
}

namespace {

// The credential as the program uses it.
std::string zugang_lesen(std::string_view key) {
    if (key == "ngrok_token") return kalender_feeds::ngrok_token_lesen();
    return geheimnisse::passwort_lesen(kern::einstellung(kern::get_settings(), key));
}

}  // namespace

void zugang_speichern(std::string_view key, const std::string& wert) {
    if (key == "ngrok_token") {
        kalender_feeds::ngrok_token_speichern(wert);
        return;
    }
    // Compares the plain text, as the stored form differs each time it is protected.
    if (zugang_lesen(key) == wert) return;
    kern::einstellung_setzen(key, geheimnisse::passwort_schuetzen(wert));
}

}  // namespace einrichtung
