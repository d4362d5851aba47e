#include "launcher/zusammenbau.hpp"

#include "guests/gaeste_import_seite.hpp"
#include "language/ui_sprache.hpp"

namespace starter {

kern::Registrierungen registrierungen() {
    kern::Registrierungen r;
    r.module.push_back(gaeste_import::einrichten);
    // Until the start page lands, "/" shows the bare layout.
    r.module.push_back([](kern::Kern& A) {
        if (!A.app.is_bound("index"))
            A.app.bind("index", [&A](web::Request&) { return A.app.render("base.html"); });
    });
    // Last of all: its after-request hook then sees every answer first.
    r.module.push_back(ui_sprache::einrichten);
    return r;
}

}  // namespace starter
