// Flight numbers and times of any number of bookings saved at once; only changed bookings
// are written, each on its own.
#include <charconv>
#include <set>

#include "bookings/formular.hpp"
#include "core/flash.hpp"
#include "core/transaktion.hpp"
#include "housekeeping/routen.hpp"
#include "lib/text/regex.hpp"
#include "lib/web/app.hpp"
#include "lib/web/url.hpp"

namespace housekeeping {

// Works in two passes: the field names give the booking ids, then the four fields of each id are
// fetched by name, compared with the stored row and written if they differ.
web::Response housekeeping_flug(web::Request& r) {
    // Matches names such as flug_an_12 or zeit_ab_12, where the last number is the booking id;
    // other fields of the form, such as zurueck, are skipped.
    static const text::Regex FELD("^(flug|zeit)_(an|ab)_\\d+$");
    // A set, because up to four fields name the same booking and it must be handled and counted
    // once.
    std::set<int64_t> ids;
    for (const auto& [name, wert] : r.form.items) {
        if (!FELD.fullmatch(name)) continue;
        const std::string_view ziffern = std::string_view(name).substr(name.rfind('_') + 1);
        int64_t id = 0;
        // more digits than an id can have: no booking to update
        if (std::from_chars(ziffern.data(), ziffern.data() + ziffern.size(), id).ec == std::errc())
            ids.insert(id);
    }

    int geaendert = 0;
    for (const int64_t id : ids) {
        const std::string n = std::to_string(id);
        // The order has to match the columns of the SELECT and the UPDATE below, since old and new
        // values are paired by position.
        const std::vector<std::string> neu = {buchungen::flug_feld(r.form.get("flug_an_" + n)),
                                              buchungen::zeit_feld(r.form.get("zeit_an_" + n)),
                                              buchungen::flug_feld(r.form.get("flug_ab_" + n)),
                                              buchungen::zeit_feld(r.form.get("zeit_ab_" + n))};
        // Comparison and update share one transaction, and its result tells whether this booking
        // counts as changed.
        const bool geschrieben = kern::transaktion([&](sql::Connection& con) {
            const auto alt = con.query_one(
                "SELECT flug_an, zeit_an, flug_ab, zeit_ab FROM bookings WHERE id=?", {id});
            if (!alt) return false;  // deleted meanwhile
            bool anders = false;
            for (size_t i = 0; i < neu.size(); ++i) anders |= (*alt)[i].str() != neu[i];
            if (!anders) return false;
            con.execute("UPDATE bookings SET flug_an=?, zeit_an=?, flug_ab=?, zeit_ab=? WHERE id=?",
                        {neu[0], neu[1], neu[2], neu[3], id});
            return true;
        });
        if (geschrieben) ++geaendert;
    }

    if (geaendert == 0)
        kern::flash("Keine Änderungen an den Flugdaten.", "ok");
    else
        kern::flash("Flugdaten gespeichert (" + std::to_string(geaendert) + " Buchung" +
                        (geaendert != 1 ? "en" : "") + " geändert).",
                    "ok");
    const std::string zurueck = r.form.get("zurueck");
    // The return address comes from the form, so it is followed only if it is a local path;
    // otherwise the plan page is shown.
    return web::redirect(web::is_local_path(zurueck) ? zurueck
                                                     : web::url_for("housekeeping_seite"));
}

}  // namespace housekeeping
