/*
 * Replaces a running instance whose program files have changed on disk. update_erkennen() asks
 * programm_veraltet() on page requests; once that is true, neu_starten() spawns the successor and
 * the browser gets a page that polls until the successor answers. Request threads share their
 * state through kern::UPDATE: veraltet is not taken back here, geprueft spaces out the file walks,
 * and gestartet admits one spawn at a time.
 */
#include "launcher/update.hpp"

#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/kern.hpp"
#include "core/lebenszyklus.hpp"
#include "launcher/starter.hpp"
#include "launcher/update_intern.hpp"

namespace starter {

namespace fs = std::filesystem;

namespace {

bool beginnt(const std::string& s, std::string_view p) {
    return s.rfind(p, 0) == 0;
}

// A JSON string that no request path can use to end the script element.
std::string skript_text(const std::string& s) {
    // With the replace handler, invalid UTF-8 in a path becomes a replacement character; the
    // default handler would throw.
    const std::string j =
        nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    for (const char c : j) {
        if (c == '<') {
            out += "\\u003c";
        } else if (c == '>') {
            out += "\\u003e";
        } else if (c == '&') {
            out += "\\u0026";
        } else {
            out += c;
        }
    }
    return out;
}

// Starts the program anew, detached and without a window; the new process replaces this one.
void neu_starten() {
    const char* auto_neustart = std::getenv("TAVELUND_AUTO_NEUSTART");
    // Unset counts as "1". With another value nothing is spawned, yet the waiting page is still
    // served until someone starts the program by hand.
    if (std::string(auto_neustart ? auto_neustart : "1") != "1") return;
    std::error_code ec;
    // The executable can be absent while it is being rebuilt. Returning before gestartet is
    // claimed lets a later request try again.
    if (PROGRAMMDATEI.empty() || !fs::is_regular_file(PROGRAMMDATEI, ec)) return;
    bool erwartet = false;
    // Of several simultaneous requests one wins the exchange and spawns; if the spawn fails, the
    // flag is given back below.
    if (!kern::UPDATE.gestartet.compare_exchange_strong(erwartet, true)) return;
    try {
        platform::SpawnOptions o;
        o.cwd = BASE;
        o.env["TAVELUND_KEIN_FENSTER"] = "1";
        o.detach = true;
        o.null_stdio = true;
        platform::spawn({PROGRAMMDATEI.string()}, o);
    } catch (...) {
        kern::UPDATE.gestartet = false;
    }
}

}  // namespace

bool programm_veraltet() {
    auto& u = kern::UPDATE;
    if (u.veraltet) return true;
    // Requests during a walk wait for its result instead of taking the old instance's page.
    static std::mutex pruefung;
    const std::lock_guard lock(pruefung);
    // Second look: the walk this request waited for may have set the flag.
    if (u.veraltet) return true;
    const double jetzt = kern::wanduhr();
    if (jetzt - u.geprueft.load() < 3) return false;
    // Set before the walk, so the 3 seconds count from its beginning.
    u.geprueft = jetzt;
    // One second of slack keeps files written around the start from counting as newer.
    const double grenze = kern::STARTZEIT + 1;
    if (stand_der_dateien(BASE, PROGRAMMDATEI, grenze) > grenze) u.veraltet = true;
    return u.veraltet;
}

namespace {

// The waiting page that reloads `ziel` once "/__start" answers a later start time.
web::Response warteseite(const std::string& ziel) {
    std::string b;
    b += "<!doctype html><meta charset=\"utf-8\"><title>Update wird geladen …</title>\n";
    b += "<body style=\"font:16px system-ui,sans-serif;background:#f4f1ea;color:#1f2a2e;"
         "display:flex;align-items:center;justify-content:center;height:90vh\">\n";
    b += "<div style=\"text-align:center\"><div style=\"font-size:40px\">\U0001F504</div>"
         "<h2>Neue Programmversion wird geladen …</h2>\n";
    b += "<p style=\"color:#6b7a80\">Das dauert nur wenige Sekunden. Die Seite lädt sich danach "
         "selbst neu.</p></div>\n";
    b += "<script>setTimeout(function w(){fetch('/__start',{cache:'no-store'}).then(function(r)"
         "{return r.text()}).then(function(t){\n";
    // The old instance answers with its own start time, which is not greater, so polling goes on
    // every 1.5 s; unreadable text gives NaN and does the same.
    b += "if(parseFloat(t)>" + kern::zahl_text(kern::STARTZEIT) +
         "){location.href=" + skript_text(ziel) +
         ";}else{setTimeout(w,1500)}}).catch(function(){setTimeout(w,1500)})},2500);</script>";
    web::Response r = web::html(std::move(b), 503);
    r.content_type = "text/html; charset=utf-8";
    r.set_header("Retry-After", "5");
    r.set_header("Cache-Control", "no-store");
    return r;
}

}  // namespace

std::optional<web::Response> update_erkennen(web::Request& r) {
    // The waiting page itself polls "/__start"; without this exception it would get the waiting
    // page as its answer.
    if (beginnt(r.path, "/__") || beginnt(r.path, "/static")) return std::nullopt;
    if (!programm_veraltet()) return std::nullopt;
    neu_starten();
    // The script can only navigate by GET, so after a POST or the like it leads to the start page
    // instead of the form's address.
    return warteseite(r.method == "GET" ? r.full_path() : "/");
}

}  // namespace starter
