#include "backup/zeitgeber.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>

#include "lib/platform/log.hpp"

namespace sicherung {

namespace {

// One-shot timer: waits for its delay unless cancelled first; a cancel after that is void.
struct Zeitgeber {
    std::mutex m;
    std::condition_variable cv;
    bool abgebrochen = false;
    bool gefeuert = false;

    void abbrechen() {
        {
            std::lock_guard lock(m);
            if (gefeuert) return;
            abgebrochen = true;
        }
        cv.notify_all();
    }
    // True when the delay ran out without a cancel.
    bool abwarten(double sekunden) {
        std::unique_lock lock(m);
        if (cv.wait_for(lock, std::chrono::duration<double>(sekunden),
                        [this] { return abgebrochen; }))
            return false;
        gefeuert = true;
        return true;
    }
};

// The timer slot: the timer armed last, or none. Its mutex guards single accesses only.
std::mutex slot_m;
std::shared_ptr<Zeitgeber> slot;

std::shared_ptr<Zeitgeber> tauschen(std::shared_ptr<Zeitgeber> neu) {
    std::lock_guard lock(slot_m);
    slot.swap(neu);
    return neu;
}

}  // namespace

void _sicher_ausfuehren(const Funktion& funktion) {
    try {
        funktion("nach Änderung");
    } catch (...) {
        logging::error("Automatische Sicherung fehlgeschlagen", logging::current_exception_text());
    }
}

void spaeter_sichern(Funktion funktion, double sekunden) {
    auto t = std::make_shared<Zeitgeber>();
    if (const auto alt = tauschen(t)) alt->abbrechen();
    std::thread([t, f = std::move(funktion), sekunden] {
        if (t->abwarten(sekunden)) _sicher_ausfuehren(f);
    }).detach();
}

void ausstehende_sofort(const Funktion& funktion) {
    if (const auto alt = tauschen(nullptr)) alt->abbrechen();
    funktion("Programmende");
}

void laufende_abwarten() {
    const std::lock_guard lock(_sperre);
}

}  // namespace sicherung
