#include "setup/beispieldaten.hpp"

#include "core/fehler.hpp"

namespace beispieldaten {

bool anlegen(kern::Kern&, bool) {
    throw Fehler("Beispieldaten sind noch nicht verfügbar.");
}

}  // namespace beispieldaten
