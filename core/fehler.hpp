#pragma once
#include <stdexcept>
#include <string>

// A service that cannot do its work throws Fehler with a German sentence for the user;
// routes show it as an "err" flash or as "fehler" in a JSON answer.
struct Fehler : std::runtime_error {
    explicit Fehler(const std::string& satz) : std::runtime_error(satz) {}
};
