#pragma once
// The access credentials of the settings page: never shown, stored protected, and not
// rewritten when they come back unchanged (a fresh nonce would look like a change).
#include <string>
#include <string_view>

namespace einrichtung {

// smtp_passwort, gast_passwort, ngrok_token.
bool ist_zugang(std::string_view key);
// Stores a new value; an unchanged one is left as stored.
void zugang_speichern(std::string_view key, const std::string& wert);

}  // namespace einrichtung
