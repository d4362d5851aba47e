#include "setup/zugang.hpp"

#include "calendar_feeds/oeffentlich.hpp"
#include "core/einstellungen.hpp"
#include "launcher/datenort.hpp"
#include "lib/platform/secret.hpp"

namespace einrichtung {

namespace {

// The per-user folder: copies of the data folder carry no key.
std::filesystem::path schluessel_ordner() {
    return datenort::_konfig().parent_path();
}

}  // namespace

bool ist_zugang(std::string_view key) {
    return key == "smtp_passwort" || key == "gast_passwort" || key == "ngrok_token";
}

std::string zugang_lesen(std::string_view key) {
    if (key == "ngrok_token") return kalender_feeds::ngrok_token_lesen();
    return platform::reveal_secret(kern::einstellung(kern::get_settings(), key),
                                   schluessel_ordner());
}

void zugang_speichern(std::string_view key, const std::string& wert) {
    if (zugang_lesen(key) == wert) return;
    if (key == "ngrok_token") {
        kalender_feeds::ngrok_token_speichern(wert);
        return;
    }
    kern::einstellung_setzen(key, platform::protect_secret(wert, schluessel_ordner()));
}

}  // namespace einrichtung
