#pragma once
// The answer to a test's request. A request that got none (the program under test died or never
// listened) fails the test with the reason, instead of reading through an empty result.
#include <httplib.h>

#include <stdexcept>
#include <string>

namespace testhilfe {

inline httplib::Response antwort(const httplib::Result& r) {
    if (!r) throw std::runtime_error("keine Antwort: " + httplib::to_string(r.error()));
    return *r;
}

}  // namespace testhilfe
