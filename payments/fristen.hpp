#pragma once
// When the deposit (or utility advance) and the rest of a booking fall due, and the date a
// payment is measured against when an item has no due date.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/einstellungen.hpp"
#include "lib/db/sqlite.hpp"
#include "lib/text/date.hpp"

namespace zahlungen {

// Booking id -> ISO date of its earliest document of one kind.
using Dokumentdaten = std::unordered_map<long long, std::string>;

// (date or nothing, flag): for due dates the flag says "worked out from the settings",
// for payment targets "computed because the item has no due date".
using Termin = std::pair<std::optional<text::Date>, bool>;

struct Termine {
    Termin anzahlung;
    Termin rest;
    // `art` is "anzahlung" or "rest".
    const Termin& operator[](std::string_view art) const;
};
// {"anzahlung": [ISO date or null, flag], "rest": [...]}
nlohmann::ordered_json to_json(const Termine& t);

// A day-count setting as a whole number; missing, empty or not a whole number gives
// `standard`.
long tage_einstellung(const kern::Einstellungen& s, std::string_view key, long standard);

// Earliest offer date of every booking that has one (one query).
Dokumentdaten angebotsdaten();
// Earliest invoice date of every booking that has one (one query).
Dokumentdaten rechnungsdaten();
// The same for the given bookings only.
Dokumentdaten angebotsdaten(const std::vector<long long>& buchungen);
Dokumentdaten rechnungsdaten(const std::vector<long long>& buchungen);

// The due date set by hand in column `spalte` of booking `b` ("anzahlung_frist" or
// "rest_frist"); nothing when it is empty or no date. An unreadable one (left by an older
// version or a hand edit) is logged once per booking and value, so that one odd row fails
// no page and no reminder mail.
std::optional<text::Date> gesetzte_frist(const sql::Row& b, const char* spalte);

// Due dates. Without `angebote` the offer date of this booking is queried; without
// `rechnungen` so is its invoice date (only in mode "ab_rechnung").
Termine fristen(const sql::Row& b, const kern::Einstellungen& s,
                const Dokumentdaten* angebote = nullptr, const Dokumentdaten* rechnungen = nullptr);

// Payment targets: the due date where there is one, else a computed target. Queries no
// offers itself.
Termine zahlungsziele(const sql::Row& b, const kern::Einstellungen& s,
                      const Dokumentdaten* angebote = nullptr,
                      const Dokumentdaten* rechnungen = nullptr);

// The same from due dates already worked out for this booking.
Termine zahlungsziele(const sql::Row& b, const kern::Einstellungen& s, const Termine& fr,
                      const Dokumentdaten* angebote);

}  // namespace zahlungen
