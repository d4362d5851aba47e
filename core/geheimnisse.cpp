#include "core/geheimnisse.hpp"

#include <filesystem>

#include "core/fehler.hpp"
#include "core/kern.hpp"
#include "lib/platform/secret.hpp"

namespace geheimnisse {

namespace {

std::filesystem::path schluesselordner() {
    // without a folder the key would land wherever the program happens to run
    if (!kern::A.schluesselordner)
        throw Fehler("Kein Ordner für den Passwort-Schlüssel festgelegt.");
    return kern::A.schluesselordner();
}

}  // namespace

std::string passwort_schuetzen(std::string_view klar) {
    return platform::protect_secret(klar, schluesselordner());
}

std::string passwort_lesen(std::string_view gespeichert) {
    return platform::reveal_secret(gespeichert, schluesselordner());
}

}  // namespace geheimnisse
