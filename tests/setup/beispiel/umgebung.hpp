#pragma once
// The whole program's modules on a fresh data folder, "today" pinned to 15 January 2025.
#include <string>

#include "core/kern_fwd.hpp"

namespace beispiel_test {

kern::Kern& A();
// Rows of a query, one "a|b|c" line each (NULL as "null").
std::string zeilen(const std::string& sql);
// Houses, guests, stays, documents and drawn pictures gone; ids start at 1 again.
void leeren();

}  // namespace beispiel_test
