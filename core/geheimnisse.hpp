#pragma once
// Passwords and tokens at rest, under the key of this user on this PC. The key folder comes
// from the handle's slot `schluesselordner`, filled at start.
#include <string>
#include <string_view>

namespace geheimnisse {

// The stored form of a password ("enc1:…"); the empty text stays empty. Throws Fehler when no
// key folder was handed in.
std::string passwort_schuetzen(std::string_view klar);
// The plain password of a stored value: an old unprotected one as it is, one that cannot be
// opened here (another PC) as the empty text.
std::string passwort_lesen(std::string_view gespeichert);

}  // namespace geheimnisse
