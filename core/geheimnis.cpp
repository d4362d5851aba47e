/*
 * Protects and reveals stored passwords, finding the key folder from the environment on each call.
 */
#include "core/geheimnis.hpp"

#include <cstdlib>

#include "lib/platform/secret.hpp"

namespace kern {

std::filesystem::path geheimnis_ordner() {
    // An unset or empty variable is passed over and the next one decides.
    for (const char* name : {"LOCALAPPDATA", "APPDATA", "HOME"})
        if (const char* v = std::getenv(name); v && *v) return std::filesystem::path(v) / "Merinta";
    return std::filesystem::current_path() / "Merinta";
}

std::string geheimnis_schuetzen(std::string_view klartext) {
    return platform::protect_secret(klartext, geheimnis_ordner());
}

std::string geheimnis_lesen(std::string_view gespeichert) {
    // The prefix alone decides; an unprefixed value returns before any key folder is looked up.
    if (!gespeichert.starts_with(platform::SECRET_PREFIX)) return std::string(gespeichert);
    return platform::reveal_secret(gespeichert, geheimnis_ordner());
}

}  // namespace kern
