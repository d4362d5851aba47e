/*
 * Turns two macros set at compile time into linkable functions.
 */
#include "tests/hilfe/pfade.hpp"

namespace testhilfe {

const char* quelle() {
    return TAVELUND_QUELLE;
}

const char* programm() {
    return TAVELUND_BIN;
}

}  // namespace testhilfe
