#pragma once
// Protection of a server that listens on loopback without login: other web pages in the
// same browser must neither read it (DNS rebinding: foreign Host) nor post to it (foreign
// Origin / Sec-Fetch-Site / Referer). Requests without these headers (local tools) pass.
#include <string_view>

#include "lib/web/request.hpp"

namespace web {

// True when `host` names this machine's loopback with `port`.
bool is_local_host(std::string_view host, int port);
// True when the request may be served by a server on `port`.
bool request_allowed(const Request& req, int port);
// The rules for unsafe methods, whatever the method: same-origin or typed, never cross-site.
// For GET addresses that change data.
bool unsafe_request_allowed(const Request& req, int port);

}  // namespace web
