/*
 * Searches one house for everything that overlaps a period and returns it as German texts, stays
 * before blocked periods. Both public overloads hand the same search a different query function,
 * one built on kern::q and one on the caller's connection, so the overlap rule exists only once.
 */
#include "bookings/konflikte.hpp"

#include <functional>

#include "core/datenbank.hpp"
#include "language/format.hpp"

namespace buchungen {

namespace {

using Abfrage = std::function<kern::Rows(std::string_view, const sql::Params&)>;

std::vector<std::string> konflikte(const Abfrage& abfrage, long long house_id,
                                   std::string_view anreise, std::string_view abreise,
                                   std::optional<long long> ignore_booking) {
    std::vector<std::string> out;
    // The departure comes before the arrival because the SQL compares crosswise: an existing
    // arrival must lie before the new departure, and an existing departure after the new arrival.
    // ISO texts sort like dates and both comparisons are strict, so a stay until 2024-07-08 does
    // not clash with an arrival on 2024-07-08.
    const sql::Params p{house_id, abreise, anreise};
    for (const auto& b :
         abfrage("SELECT b.*, g.name AS gast FROM bookings b JOIN guests g ON g.id=b.guest_id "
                 "WHERE b.house_id=? AND b.status!='storniert' AND b.anreise<? AND b.abreise>?",
                 p)) {
        // An id of 0 leaves nothing out, just like an empty optional. Blocked periods are not
        // filtered by it.
        if (ignore_booking && *ignore_booking != 0 && b["id"].as_int() == *ignore_booking) continue;
        out.push_back(konflikt_text_buchung(b));
    }
    for (const auto& s :
         abfrage("SELECT * FROM blocks WHERE house_id=? AND anreise<? AND abreise>?", p))
        out.push_back(konflikt_text_sperrzeit(s));
    return out;
}

}  // namespace

std::string konflikt_text_buchung(const sql::Row& b) {
    return "Buchung #" + std::to_string(b["id"].as_int()) + " (" + b["gast"].str() + ", " +
           i18n::de(b["anreise"]) + "–" + i18n::de(b["abreise"]) + ")";
}

std::string konflikt_text_sperrzeit(const sql::Row& s) {
    return "Micazu-Sperrzeit (" + i18n::de(s["anreise"]) + "–" + i18n::de(s["abreise"]) + " " +
           s["titel"].str() + ")";
}

std::vector<std::string> find_conflicts(long long house_id, std::string_view anreise,
                                        std::string_view abreise,
                                        std::optional<long long> ignore_booking) {
    return konflikte([](std::string_view s, const sql::Params& p) { return kern::q(s, p); },
                     house_id, anreise, abreise, ignore_booking);
}

std::vector<std::string> find_conflicts(sql::Connection& con, long long house_id,
                                        std::string_view anreise, std::string_view abreise,
                                        std::optional<long long> ignore_booking) {
    return konflikte([&con](std::string_view s, const sql::Params& p) { return con.query(s, p); },
                     house_id, anreise, abreise, ignore_booking);
}

}  // namespace buchungen
