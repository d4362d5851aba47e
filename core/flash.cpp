/*
 * Calls A.flash afresh each time, so a replaced function takes effect immediately.
 */
#include "core/flash.hpp"

#include "core/kern.hpp"

namespace kern {

void flash(std::string_view nachricht, std::string_view kategorie) {
    A.flash(nachricht, kategorie);
}

}  // namespace kern
