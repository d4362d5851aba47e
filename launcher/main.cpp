/*
 * Hands over to starten, which ends the process itself.
 */
#include "launcher/eintritt.hpp"

int main() {
    eintritt::starten();
}
