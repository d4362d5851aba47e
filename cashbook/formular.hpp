#pragma once
// What the entry forms post, read leniently, and the receipt store they share.
#include <optional>
#include <string>

#include "lib/text/date.hpp"
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace kassenbuch {

struct Werte {
    std::string typ;                  // "einnahme" or "ausgabe"
    double betrag = 0.0;              // never negative; 0 when empty or unreadable
    std::optional<text::Date> datum;  // nothing when not a valid date
    std::string kategorie;
    std::optional<long long> house_id;
    std::string zahlweg;
    std::string text;
};
Werte formular_werte(const web::Request& r);

// Redirect to the month page of `datum` (else the posted `monat`, else the current month),
// with the house filter `haus` (else the posted `filter_haus`).
web::Response zurueck_zur_liste(const web::Request& r, const std::optional<text::Date>& datum = {},
                                const std::optional<std::string>& haus = {});

// Stores the file of the field `beleg` for entry `kid` in the month folder of `datum`; gives
// its path below BELEG_DIR, or nothing when no file came or its type is not allowed.
std::optional<std::string> beleg_speichern(const web::Request& r, long long kid,
                                           const text::Date& datum);

}  // namespace kassenbuch
