#include <cstdlib>
#include <string>

#include "core/app.hpp"
#include "launcher/server.hpp"
#include "launcher/zusammenbau.hpp"

namespace {
int port_aus(const char* name, int vorgabe) {
    const char* v = std::getenv(name);
    return v && *v ? std::stoi(v) : vorgabe;
}
}  // namespace

int main() {
    kern::initialisieren(starter::registrierungen());
    const auto server = starter::server_starten(port_aus("TAVELUND_PORT", 5070),
                                                port_aus("TAVELUND_ICAL_PORT", 5071));
    starter::warten_bis_ende();
    server->beenden();
    return 0;
}
