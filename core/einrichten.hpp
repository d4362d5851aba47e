#pragma once
// The core's own routes on the web application: the lifecycle paths and the public calendar
// feed on the calendar port.
namespace kern {

struct Kern;

// Binds "/__start", "/__lebt", "/__beenden" and the feed of the calendar port.
void einrichten(Kern& A);

}  // namespace kern
