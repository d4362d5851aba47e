#include "core/lebenszyklus.hpp"

#include <chrono>

#include "lib/platform/clock.hpp"

namespace kern {

namespace {

web::Response klartext(std::string body) {
    web::Response r = web::text(std::move(body));
    r.set_header("Cache-Control", "no-store");
    return r;
}

}  // namespace

double wanduhr() {
    return platform::wall_seconds();
}

web::Response startzeit(web::Request&) {
    return klartext(zahl_text(STARTZEIT));
}

web::Response lebenszeichen(Kern& A) {
    A.LEBEN.zuletzt = wanduhr();
    return klartext("tavelund");
}

web::Response beenden(Kern& A, web::Request& r) {
    // Only the query counts: a "neustart" in the form body is a plain end.
    if (!r.args.get("neustart").empty()) {
        A.NEUSTART.set();  // before ENDE: whoever sees ENDE also sees NEUSTART
        A.ENDE.set();
        return web::text("neustart");
    }
    A.ENDE.set();
    return A.app.render("beendet.html");
}

}  // namespace kern
