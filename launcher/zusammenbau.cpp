#include "launcher/zusammenbau.hpp"

#include "guests/gaeste_import_seite.hpp"
#include "guests/seiten.hpp"
#include "language/filter.hpp"
#include "language/ui_sprache.hpp"
#include "payments/geburtstage.hpp"

namespace starter {

kern::Registrierungen registrierungen() {
    kern::Registrierungen r;
    r.filter = i18n::einrichten_filter;
    r.module.push_back(gaeste::einrichten);
    r.module.push_back(gaeste_import::einrichten);
    r.module.push_back(geburtstage::einrichten);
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
