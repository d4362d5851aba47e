/*
 * Runs the web and calendar servers on threads of their own and joins them again on shutdown; a
 * Server is handed out only once the web port is bound.
 */
#include "launcher/server.hpp"

#include <system_error>

#include "core/kern.hpp"

namespace starter {

void Server::beenden() {
    if (web) web->stop();
    if (kalender) kalender->stop();
    // A thread that was not started or is already joined is not joinable, so a second call, such
    // as the destructor's, passes over it.
    if (web_faden.joinable()) web_faden.join();
    if (kalender_faden.joinable()) kalender_faden.join();
}

Server::~Server() {
    beenden();
}

std::unique_ptr<Server> server_starten(int port, int ical_port) {
    // From here on the server threads read views and hooks without a lock.
    kern::app.freeze();
    kern::ical_app.freeze();
    auto s = std::make_unique<Server>();
    web::ServerOptions web_optionen;
    web_optionen.guard = true;
    s->web = std::make_unique<web::Server>(kern::app, "127.0.0.1", port, web_optionen);
    try {
        s->kalender = std::make_unique<web::Server>(kern::ical_app, "127.0.0.1", ical_port);
    } catch (const std::system_error&) {
        s->kalender.reset();
    }
    // The thread holds a bare pointer, so it must be joined before the unique_ptr member is
    // destroyed; the destructor's beenden() sees to that.
    s->web_faden = std::thread([srv = s->web.get()] { srv->serve(); });
    if (s->kalender) s->kalender_faden = std::thread([srv = s->kalender.get()] { srv->serve(); });
    return s;
}

}  // namespace starter
