// Marks a booking's utilities as settled, or open again.
#include <string>

#include "core/datenbank.hpp"
#include "core/flash.hpp"
#include "lib/text/date.hpp"
#include "lib/web/app.hpp"

namespace zahlungen {

web::Response nk_erledigt(web::Request& r) {
    const long long bid = r.view_int("bid");
    // Any non-empty `zuruecksetzen` value reopens the utilities; otherwise the post settles them.
    const bool offen = !r.form.get("zuruecksetzen").empty();
    // The column doubles as flag and date: an empty text means open, an ISO date the day of
    // settling. Settling again replaces the earlier date with today's.
    kern::ex("UPDATE bookings SET nk_erledigt=? WHERE id=?",
             {offen ? "" : text::today().iso(), bid});
    const std::string m = "Nebenkosten von Buchung #" + std::to_string(bid) + " " +
                          (offen ? "wieder als offen markiert." : "als erledigt markiert.");
    kern::flash(m, "ok");
    return web::redirect(
        web::referrer_or(r, web::url_for("buchung", {{"bid", std::to_string(bid)}})));
}

}  // namespace zahlungen
