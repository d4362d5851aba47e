#pragma once
// Steps of the update detection, for its own source file and the tests.
#include "launcher/update.hpp"

namespace starter {

// True once a program file is more than a second younger than the start; walks at most
// every 3 seconds and never again once outdated.
bool programm_veraltet();

}  // namespace starter
