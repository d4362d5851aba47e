#include "launcher/zusammenbau.hpp"

namespace starter {

kern::Registrierungen registrierungen() {
    kern::Registrierungen r;
    // Until the start page lands, "/" shows the bare layout.
    r.module.push_back([](kern::Kern& A) {
        if (!A.app.is_bound("index"))
            A.app.bind("index", [&A](web::Request&) { return A.app.render("base.html"); });
    });
    return r;
}

}  // namespace starter
