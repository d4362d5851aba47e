#pragma once
// The core handle `A` and the shared lifecycle state. The launcher, the lifecycle routes,
// the update check and the reminder service talk through these objects while the program
// runs. There is one handle: `einrichten` receives it, views reach it as `kern::A`.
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
#include <utility>
#include <vector>

#include "core/flash.hpp"
#include "core/start_db.hpp"
#include "lib/platform/event.hpp"
#include "lib/web/app.hpp"

namespace kern {

using Ereignis = platform::Event;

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
extern UpdateZustand UPDATE;

// Booking status -> display label.
extern const std::map<std::string, std::string, std::less<>> STATUS;

// The web application ("app") and the calendar-feed application ("kalender").
extern web::App app;
extern web::App ical_app;

using FlashFn = std::function<void(std::string_view nachricht, std::string_view kategorie)>;

// A background service of a later subsystem. The launcher starts it once the servers run
// and stops it at the end, in the reverse order of the list.
struct Dienst {
    const char* startfehler = "";  // log text of a failed start
    const char* stoppfehler = "";  // log text of a failed stop or wait
    // Runs in a thread of the launcher's; may take its time (a tunnel agent coming up).
    std::function<void()> starten;
    // In the main thread, after `starten` has returned, while the servers still answer.
    std::function<void()> stoppen;
    // Once the servers are down: waits for work that a last request may have started.
    std::function<void()> abwarten;
};

// Local folders of the file-sync services as (key, folder), keys "dropbox", "onedrive",
// "gdrive".
using CloudOrdner = std::function<std::vector<std::pair<std::string, std::filesystem::path>>()>;

// The landlord's own portal in the program's texts (template sources, messages).
struct PortalNameAnzeige {
    // The name that replaces the portal's own; nothing while texts stay as they are.
    std::function<std::optional<std::string>()> name;
    // The text with the name in; `vorlage`: a template source, changed outside its tags only.
    std::function<std::string(std::string_view text, std::string_view name, bool vorlage)> ersetzen;
};

// The core handle. The data access and settings functions are the free functions of the
// core (kern::db, kern::q, kern::get_settings, ...); the handle carries the objects and
// the slots through which later subsystems plug in. The slots are filled in one place, the
// launcher's composition, before the servers run; an empty slot is not built (yet).
struct Kern {
    web::App& app;
    web::App& ical_app;
    Ereignis& ENDE;
    Ereignis& NEUSTART;
    Leben& LEBEN;
    UpdateZustand& UPDATE;
    const std::map<std::string, std::string, std::less<>>& STATUS;

    // The message-flashing function; the interface-language registration replaces it.
    FlashFn flash{};
    FlashFn flash_uebersetzt{};

    // In-place update detection: an answer ends the request (the waiting page).
    std::function<std::optional<web::Response>(web::Request&)> update_erkennen{};
    // After a change: schedule the debounced backup, rewrite changed calendar files.
    std::function<void()> backup_planen{};
    std::function<void()> kalender_dateien_schreiben{};
    // Run by the start-up database work.
    StartSchritte start_schritte{};
    // Reminder service, backups, tunnel.
    std::vector<Dienst> dienste{};
    // Due payment reminders, shown by the layout.
    std::function<std::size_t()> erinnerungen_anzahl{};
    // Offered as targets on the data-folder page.
    CloudOrdner cloud_ordner{};
    // Applied last by the interface layer's template loader and its flash.
    PortalNameAnzeige portal_name_anzeigen{};
    // The per-user folder of the key that protects stored passwords.
    std::function<std::filesystem::path()> schluesselordner{};
};

extern Kern A;

// Shortest text that reads back as the same number, plain decimal with a point.
std::string zahl_text(double x);

}  // namespace kern
