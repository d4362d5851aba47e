#pragma once
// HTTP server for one App on cpp-httplib: binds at construction (SO_REUSEADDR only, so a
// second instance cannot share the port), routes everything through App::handle, parses
// bodies itself (no size limit on urlencoded forms, multipart with files and fields), and
// runs connections on a pool that grows with demand, so slow requests never block others.
#include <memory>
#include <string>

#include "lib/web/app.hpp"

namespace web {

struct ServerOptions {
    // Answer 403 to foreign Host and cross-site unsafe requests (see guard.hpp).
    bool guard = false;
    size_t max_threads = 256;
    size_t payload_max = size_t(512) << 20;
};

class Server {
  public:
    // Binds host:port (0 = any free port). Throws std::system_error when the port is taken.
    Server(const App& app, const std::string& host, int port, ServerOptions options = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int port() const;
    // Serves until stop(); returns when every connection has ended.
    void serve();
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace web
