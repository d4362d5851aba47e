#include "core/einrichten.hpp"

#include "core/kern.hpp"
#include "core/lebenszyklus.hpp"

namespace kern {

void einrichten(Kern& A) {
    A.app.bind("startzeit", startzeit);
    A.app.bind("lebenszeichen", [&A](web::Request&) { return lebenszeichen(A); });
    A.app.bind("beenden", [&A](web::Request& r) { return beenden(A, r); });
    // same feed as on the web port, with app as the current application
    A.ical_app.bind("ical_oeffentlich", [&A](web::Request& req) {
        req.app = &A.app;
        return A.app.call("ical_export", req);
    });
}

}  // namespace kern
