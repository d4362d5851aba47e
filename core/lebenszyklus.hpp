#pragma once
// The lifecycle routes "/__start", "/__lebt" and "/__beenden".
#include "core/kern.hpp"

namespace kern {

// The start time as text.
web::Response startzeit(web::Request& r);
// A sign of life from the window: noted, answered "tavelund".
web::Response lebenszeichen(Kern& A);
// The end of the program, or a restart when the query asks for "neustart".
web::Response beenden(Kern& A, web::Request& r);

// Wall-clock Unix time for the start time and the signs of life: never the pinnable program
// clock, or a pinned day would make the program look outdated or silent.
double wanduhr();

}  // namespace kern
