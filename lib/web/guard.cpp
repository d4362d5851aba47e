/*
 * Judges from the Host, Origin, Sec-Fetch-Site and Referer headers whether a request may be served
 * on a loopback port. request_allowed checks the host for all methods, then hands those other than
 * GET, HEAD and OPTIONS to unsafe_request_allowed. There the first source header present decides
 * alone.
 */
#include "lib/web/guard.hpp"

#include <strings.h>

#include <string>

namespace web {

namespace {

bool starts_with_ci(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// Scheme and host of an origin or URL are ours: "http://<local host>" followed by end or '/'.
bool is_our_url(std::string_view url, int port, bool path_allowed) {
    // Only plain http counts as ours; an Origin of "null" also ends here.
    if (!starts_with_ci(url, "http://")) return false;
    url.remove_prefix(7);
    const size_t slash = url.find('/');
    if (slash != std::string_view::npos && !path_allowed) return false;
    return is_local_host(url.substr(0, slash), port);
}

}  // namespace

bool is_local_host(std::string_view host, int port) {
    const std::string suffix = ":" + std::to_string(port);
    // For port 5000 the suffix is ":5000". The name before it must not be empty, and a host
    // without the port fails.
    if (host.size() <= suffix.size() || host.substr(host.size() - suffix.size()) != suffix)
        return false;
    const std::string_view name = host.substr(0, host.size() - suffix.size());
    return name == "127.0.0.1" || name == "[::1]" ||
           (name.size() == 9 && strncasecmp(name.data(), "localhost", 9) == 0);
}

bool request_allowed(const Request& req, int port) {
    if (req.has_header("Host") && !is_local_host(req.header("Host"), port)) return false;
    const bool safe = req.method == "GET" || req.method == "HEAD" || req.method == "OPTIONS";
    return safe || unsafe_request_allowed(req, port);
}

bool unsafe_request_allowed(const Request& req, int port) {
    // Checked here too, since this function can be called without request_allowed before it.
    if (req.has_header("Host") && !is_local_host(req.header("Host"), port)) return false;
    // An Origin is bare scheme and host, so a path makes it fail.
    if (req.has_header("Origin")) return is_our_url(req.header("Origin"), port, false);
    if (req.has_header("Sec-Fetch-Site")) {
        const std::string site = req.header("Sec-Fetch-Site");
        return site == "same-origin" || site == "none";
    }
    if (req.has_header("Referer")) return is_our_url(req.header("Referer"), port, true);
    return true;
}

}  // namespace web
