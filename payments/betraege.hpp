#pragma once
// What each payment item of a booking amounts to, computed afresh from its price lines.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "core/einstellungen.hpp"
#include "lib/db/sqlite.hpp"
#include "pricing/preise.hpp"

namespace zahlungen {

// (open deposit, rest amount): the deposit is 0 once marked paid; the rest is the price
// less the deposit in deposit mode (the whole price in utility-advance mode), never below
// 0. Part payments and the rest's paid mark play no part.
std::pair<double, double> offene_zahlungen(const sql::Row& b, const sql::Row& h,
                                           const kern::Einstellungen& s);
// The same with positions and seasons from a store read once for many bookings.
std::pair<double, double> offene_zahlungen(const sql::Row& b, const sql::Row& h,
                                           const kern::Einstellungen& s,
                                           const preise::Preisvorrat& vorrat);
// The same for a booking, house, settings and store all read from the database at `stand`
// (kern::datenstand, taken before reading them): the price is worked out once per booking
// and kept until a commit changes the booking or its positions, or anything every price
// reads (houses, seasons, settings, edited texts).
std::pair<double, double> offene_zahlungen(const sql::Row& b, const sql::Row& h,
                                           const kern::Einstellungen& s,
                                           const preise::Preisvorrat& vorrat, uint64_t stand);

// The rest amount of `offene_zahlungen` at `stand` when the booking's price is still kept:
// then it reads only the booking's `anzahlung` and `anzahlung_bezahlt`, not what the price
// is worked out from. Nothing when the price is not kept.
std::optional<double> offener_rest_gemerkt(const sql::Row& b, const kern::Einstellungen& s,
                                           uint64_t stand);

// What each item is owed in all (part payments and paid marks not deducted).
struct SollBetraege {
    double anzahlung = 0.0;
    double rest = 0.0;
    // `art` is "anzahlung" or "rest".
    double operator[](std::string_view art) const { return art == "anzahlung" ? anzahlung : rest; }
};
// Without settings (or with empty ones) they are read afresh; without a house (or with an
// empty row) the booking's house is read.
SollBetraege soll_betraege(const sql::Row& b, const sql::Row* h = nullptr,
                           const kern::Einstellungen* s = nullptr);
// The same with positions and seasons from a store read once for many bookings.
SollBetraege soll_betraege(const sql::Row& b, const sql::Row& h, const kern::Einstellungen& s,
                           const preise::Preisvorrat& vorrat);
// The same, read at `stand` (see offene_zahlungen).
SollBetraege soll_betraege(const sql::Row& b, const sql::Row& h, const kern::Einstellungen& s,
                           const preise::Preisvorrat& vorrat, uint64_t stand);

}  // namespace zahlungen
