/*
 * Binds endpoint names to the functions that answer them; ical_start goes to ical_app, the other
 * four to app.
 */
#include "calendar_feeds/einrichten.hpp"

#include "calendar_feeds/abgleich.hpp"
#include "calendar_feeds/ical_export.hpp"
#include "calendar_feeds/oeffentlich.hpp"
#include "core/kern.hpp"

namespace kalender_feeds {

void einrichten(kern::Kern& A) {
    A.app.bind("ical_export", ical::ical_export);
    A.ical_app.bind("ical_start", ical::ical_start);
    A.app.bind("sync", micazu::sync);
    A.app.bind("tunnel_aktion", tunnel_aktion);
    A.app.bind("kalender_link_testen", kalender_link_testen);
}

}  // namespace kalender_feeds
