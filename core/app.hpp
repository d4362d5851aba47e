#pragma once
// Initialization of the core: paths, the two application objects with the route table,
// hooks and lifecycle routes, the start-up database work, then the registrations of the
// feature modules in their fixed order.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/kern.hpp"

namespace kern {

using Registrierung = std::function<void(Kern& A)>;

// What the launcher's composition plugs into the initialization.
struct Registrierungen {
    // The template filters and the context processor `ctx_sprachen`; run before any hook
    // or module, so every template compiles with them.
    Registrierung filter{};
    // The feature modules (their `einrichten`), in order; they run after the start-up
    // database work.
    std::vector<Registrierung> module{};
    // Fills the handle's slots (start-up steps, services, counts); runs first of all.
    Registrierung steckplaetze{};
};

// Runs once per process before any request is served. `base` overrides the program
// folder (tests). Errors are not caught.
Kern& initialisieren(const Registrierungen& r = {}, const std::filesystem::path& base = {});

// The session-signing key of this installation: read from the data folder, or created
// there (owner-only) on the first start. Never logged.
std::string sitzungsschluessel(const std::filesystem::path& daten_dir);

}  // namespace kern
