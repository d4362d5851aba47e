#pragma once
// In-place update detection: once a program file is newer than the running instance, every
// page request gets a waiting page that reloads when a newer instance answers.
#include <optional>
#include <string>

#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace starter {

// Before-request hook of `app`: the waiting page (503) for an outdated instance, else nothing.
std::optional<web::Response> update_erkennen(web::Request& r);

}  // namespace starter
