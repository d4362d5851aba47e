// The folder picker behind the "Ordner wählen" buttons: a dialog on the PC the program runs
// on, so only callers on that PC may open it.
#include <exception>

#include "lib/platform/message_box.hpp"
#include "setup/einrichtung.hpp"

namespace einrichtung {

namespace {

// The folder dialog; "" when cancelled. Throws when no dialog can be shown.
std::string ordner_dialog(const std::string& titel) {
    return platform::folder_dialog(titel);
}

}  // namespace

web::Response ordner_waehlen(web::Request& req) {
    if (req.remote_addr != "127.0.0.1" && req.remote_addr != "::1")
        return web::json({{"pfad", ""}, {"fehler", "Nur direkt am PC möglich."}}, 403);
    std::string titel = req.args.get("titel");
    if (titel.empty()) titel = "Ordner auswählen";
    try {
        return web::json({{"pfad", ordner_dialog(titel)}});
    } catch (const std::exception& e) {
        return web::json({{"pfad", ""}, {"fehler", e.what()}}, 500);
    }
}

}  // namespace einrichtung
