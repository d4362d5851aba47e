#pragma once
// The data-folder page "/datenordner": back to the default folder, use data that lies in
// another folder, or copy the data into a new one. Takes effect at the next start; until
// then this instance refuses changes, so nothing is written to the folder being left.
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/kern_fwd.hpp"
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace datenordner_seite {

// Set once the pointer names another folder than the one this instance works on.
extern std::atomic<bool> gewechselt;
// Set once the pointer was written: a restart request then starts the program anew.
extern std::atomic<bool> zeiger_geaendert;

// GET or POST /datenordner
web::Response seite(kern::Kern& A, web::Request& r);

// Before every request: after a switch, a change outside the lifecycle paths, this page and
// the static files is refused with a page that asks for a restart.
std::optional<web::Response> nach_wechsel_ablehnen(web::Request& r);

}  // namespace datenordner_seite
