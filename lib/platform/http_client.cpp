/*
 * Sends one request over a connection of its own and turns the outcome into a status with body, or
 * nothing.
 */
#include "lib/platform/http_client.hpp"

#include <httplib.h>

namespace platform {

std::optional<HttpAnswer> http_request(const std::string& method, const std::string& host, int port,
                                       const std::string& path, double timeout_s) {
    httplib::Client cli(host, port);
    const auto sec = static_cast<time_t>(timeout_s);
    // The fraction goes in as microseconds: 2.5 s becomes sec 2 and usec 500000.
    const auto usec = static_cast<time_t>((timeout_s - static_cast<double>(sec)) * 1e6);
    cli.set_connection_timeout(sec, usec);
    cli.set_read_timeout(sec, usec);
    cli.set_write_timeout(sec, usec);
    cli.set_keep_alive(false);
    httplib::Result r = method == "POST" ? cli.Post(path, "", "text/plain") : cli.Get(path);
    // Empty only when no answer came; a 404 or 500 is still an answer and is passed on.
    if (!r) return std::nullopt;
    return HttpAnswer{r->status, r->body};
}

}  // namespace platform
