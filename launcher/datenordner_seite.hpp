#pragma once
// The data-folder page "/datenordner": back to the default folder, use data that lies in
// another folder, or copy the data into a new one. Takes effect at the next start; until
// then this instance refuses changes, so nothing is written to the folder being left.
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/kern_fwd.hpp"

namespace datenordner_seite {

// Set once the pointer names another folder than the one this instance works on.
extern std::atomic<bool> gewechselt;
// Set once the pointer was written: a restart request then starts the program anew.
extern std::atomic<bool> zeiger_geaendert;

// Sets the template global DATENORDNER, binds "/datenordner" and the refusal of changes
// after a switch.
void einrichten(kern::Kern& A);

}  // namespace datenordner_seite
