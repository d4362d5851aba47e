#pragma once
// Small blocking HTTP requests to a local server (probes between two instances).
#include <optional>
#include <string>

namespace platform {

struct HttpAnswer {
    int status = 0;
    std::string body;
};

// GET or POST (empty body) on http://host:port + path. `timeout_s` limits connecting and each
// wait for data. Nothing when no answer arrived (refused, timed out, broken connection).
std::optional<HttpAnswer> http_request(const std::string& method, const std::string& host, int port,
                                       const std::string& path, double timeout_s);

}  // namespace platform
