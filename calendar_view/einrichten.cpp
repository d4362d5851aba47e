/*
 * Connects the calendar module to the web app by binding its two page handlers and registering a
 * template filter for guest names.
 */
#include "calendar_view/einrichten.hpp"

#include "calendar_view/kalender.hpp"
#include "calendar_view/start.hpp"
#include "core/kern.hpp"
#include "documents/gast_anzeige.hpp"

namespace kalender {

void einrichten(kern::Kern& A) {
    A.app.bind("index", index);
    A.app.bind("kalender", kalender);
    // The person's name without the portal's booking prefix.
    A.app.add_filter("gast_anzeige", [](const jinja::Value& v, const jinja::Args&) -> jinja::Value {
        // A value that is not a string is treated as empty text.
        return dokumente::gast_anzeige(v.is_string() ? v.string() : "");
    });
}

}  // namespace kalender
