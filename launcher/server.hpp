#pragma once
// Serves `app` on the web port and `ical_app` on the calendar port, both on 127.0.0.1,
// each in a thread of its own.
#include <memory>
#include <thread>

#include "lib/web/server.hpp"

namespace starter {

struct Server {
    std::unique_ptr<web::Server> web;
    std::unique_ptr<web::Server> kalender;  // nothing when its port could not be bound
    std::thread web_faden;
    std::thread kalender_faden;

    // Stops both servers and waits for their loops.
    void beenden();
    ~Server();
};

// Freezes both applications, binds both ports (0 = a free one) and starts serving. Throws
// std::system_error when the web port cannot be bound; a taken calendar port only leaves `kalender`
// empty.
std::unique_ptr<Server> server_starten(int port, int ical_port);

}  // namespace starter
