/*
 * Connects the data-folder page, its check before each request and the icon to the web
 * application.
 */
#include "launcher/einrichten.hpp"

#include <nlohmann/json.hpp>

#include "core/kern.hpp"
#include "launcher/datenordner_seite.hpp"
#include "launcher/programmsymbol.hpp"

namespace starter {

void einrichten(kern::Kern& A) {
    A.app.add_global("DATENORDNER", nlohmann::ordered_json(true));
    // The rule is added only if the endpoint has none yet; the handler is bound in either case.
    if (!A.app.rules().has_endpoint("datenordner"))
        A.app.add_rule("/datenordner", "datenordner", {"GET", "POST"});
    // Holds A by reference, so A must outlive the handler.
    A.app.bind("datenordner", [&A](web::Request& r) { return datenordner_seite::seite(A, r); });
    A.app.before_request("_datenordner_gewechselt", datenordner_seite::nach_wechsel_ablehnen);
    A.app.add_rule("/favicon.ico", "favicon", {"GET"}, programmsymbol::favicon);
}

}  // namespace starter
