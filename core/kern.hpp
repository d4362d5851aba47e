#pragma once
// The core handle `A` and the shared lifecycle state. The launcher, the lifecycle routes,
// the update check and the reminder service talk through these objects while the program
// runs; feature modules receive the handle in their `einrichten`.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "lib/web/app.hpp"

namespace kern {

// An event that is set once and never cleared; threads may wait on it.
class Ereignis {
  public:
    void set() {
        {
            std::lock_guard lock(m_);
            gesetzt_ = true;
        }
        cv_.notify_all();
    }
    bool is_set() const { return gesetzt_.load(); }
    // Waits at most `sekunden`; true when the event is set.
    bool wait(double sekunden) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::duration<double>(sekunden),
                            [this] { return gesetzt_.load(); });
    }

  private:
    std::atomic<bool> gesetzt_{false};
    std::mutex m_;
    std::condition_variable cv_;
};

struct Leben {
    // Unix time of the last sign of life of an open page; 0 before the first.
    std::atomic<double> zuletzt{0.0};
};

struct UpdateZustand {
    std::atomic<double> geprueft{0.0};   // time of the last check of the program files
    std::atomic<bool> veraltet{false};   // program files newer than the running program
    std::atomic<bool> gestartet{false};  // an automatic restart is being launched
};

extern Ereignis ENDE;
extern Ereignis NEUSTART;
extern Leben LEBEN;
// Unix time (with fraction) taken during initialization, before the database work.
extern double STARTZEIT;
extern UpdateZustand _UPDATE;

// Booking status -> display label.
extern const std::map<std::string, std::string, std::less<>> STATUS;

// The web application ("app") and the calendar-feed application ("kalender").
extern web::App app;
extern web::App ical_app;

using FlashFn = std::function<void(std::string_view nachricht, std::string_view kategorie)>;

// The core handle. The data access and settings functions are the free functions of the
// core (kern::db, kern::q, kern::get_settings, ...); the handle carries the objects and
// the parts that later registrations fill or replace.
struct Kern {
    web::App& app;
    web::App& ical_app;
    Ereignis& ENDE;
    Ereignis& NEUSTART;
    Leben& LEBEN;
    UpdateZustand& _UPDATE;
    const std::map<std::string, std::string, std::less<>>& STATUS;

    // The message-flashing function; the interface-language registration replaces it.
    FlashFn flash;
    FlashFn flash_uebersetzt;

    // Filled by the subsystems when they land; empty means "not there yet".
    // In-place update detection: an answer ends the request (the waiting page).
    std::function<std::optional<web::Response>(web::Request&)> update_erkennen;
    // After a change: schedule the debounced backup, rewrite changed calendar files.
    std::function<void()> backup_planen;
    std::function<void()> kalender_dateien_schreiben;
};

extern Kern A;

// Shortest text that reads back as the same number, plain decimal with a point.
std::string zahl_text(double x);

}  // namespace kern
