/*
 * Runs the start functions of the services in parallel and their stop and wait functions one after
 * another, last service first. starts_[i] belongs to dienste_[i].
 */
#include "launcher/dienste.hpp"

#include "lib/platform/log.hpp"

namespace starter {

namespace {

// An exception leaving a thread function would end the process, so it is logged here. An empty
// function is skipped.
void geschuetzt(const std::function<void()>& f, const char* bei_fehler) {
    if (!f) return;
    try {
        f();
    } catch (...) {
        logging::error(bei_fehler, logging::current_exception_text());
    }
}

}  // namespace

Dienstlauf::Dienstlauf(const std::vector<kern::Dienst>& dienste) : dienste_(dienste) {
    starts_.reserve(dienste_.size());
    for (const kern::Dienst& d : dienste_)
        starts_.emplace_back([&d] { geschuetzt(d.starten, d.startfehler); });
}

Dienstlauf::~Dienstlauf() {
    for (std::thread& t : starts_)
        if (t.joinable()) t.join();
}

void Dienstlauf::stoppen() {
    for (size_t i = dienste_.size(); i-- > 0;) {
        // Waits without a time limit for the start to return.
        if (starts_[i].joinable()) starts_[i].join();
        geschuetzt(dienste_[i].stoppen, dienste_[i].stoppfehler);
    }
}

void Dienstlauf::abwarten() {
    for (size_t i = dienste_.size(); i-- > 0;)
        geschuetzt(dienste_[i].abwarten, dienste_[i].stoppfehler);
}

}  // namespace starter
