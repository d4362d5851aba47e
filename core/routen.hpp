#pragma once
// The route table of the core: every rule with its methods and endpoint, in table order.
// Registered from the start so that links can be built to every endpoint; each subsystem
// binds its function when it lands (A.app.bind("gaeste", fn)).
#include <string>
#include <vector>

namespace kern {

struct Route {
    int nr;
    const char* regel;
    std::vector<std::string> methoden;
    const char* endpunkt;
    bool kalender;  // on ical_app instead of app
};

extern const std::vector<Route> ROUTEN;

}  // namespace kern
