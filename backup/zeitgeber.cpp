#include "backup/zeitgeber.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <optional>
#include <thread>

#include "lib/platform/log.hpp"

namespace sicherung {

namespace {

// The timer slot with the one thread that waits for it: arming only sets a deadline, so a
// request pays no thread start. A deadline that passes hands its function to a thread of its
// own, which a later cancel no longer reaches.
struct Uhrwerk {
    std::mutex m;
    std::condition_variable cv;
    std::optional<std::chrono::steady_clock::time_point> frist;
    Funktion funktion;
};

// The timer's action: a failure is logged, never passed on.
void sicher_ausfuehren(const Funktion& funktion) {
    try {
        funktion("nach Änderung");
    } catch (...) {
        logging::error("Automatische Sicherung fehlgeschlagen", logging::current_exception_text());
    }
}

void warten(Uhrwerk& u) {
    std::unique_lock lock(u.m);
    for (;;) {
        if (!u.frist) {
            u.cv.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < *u.frist) {
            u.cv.wait_until(lock, *u.frist);
            continue;
        }
        u.frist.reset();
        std::thread([f = std::move(u.funktion)] { sicher_ausfuehren(f); }).detach();
        u.funktion = nullptr;
    }
}

// Shared with its thread, so neither outlives the other at the end of the process.
Uhrwerk& uhrwerk() {
    static const std::shared_ptr<Uhrwerk> u = [] {
        auto neu = std::make_shared<Uhrwerk>();
        std::thread([neu] { warten(*neu); }).detach();
        return neu;
    }();
    return *u;
}

}  // namespace

void spaeter_sichern(Funktion funktion, double sekunden) {
    Uhrwerk& u = uhrwerk();
    {
        std::lock_guard lock(u.m);
        u.frist = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(sekunden));
        u.funktion = std::move(funktion);
    }
    u.cv.notify_one();
}

void ausstehende_sofort(const Funktion& funktion) {
    Uhrwerk& u = uhrwerk();
    {
        std::lock_guard lock(u.m);
        u.frist.reset();
        u.funktion = nullptr;
    }
    u.cv.notify_one();
    funktion("Programmende");
}

void laufende_abwarten() {
    const std::lock_guard lock(sperre);
}

}  // namespace sicherung
