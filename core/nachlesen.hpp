#pragma once
// Which bookings a cache of per-booking values must read again after commits, so that one
// saved stay does not cost every other stay's figures. Whatever cannot be traced to bookings
// (another table, a gap in the record of changes) means reading everything again.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/aenderungen.hpp"

namespace kern {

// How the values a cache keeps hang on the rows of one table.
enum class Bezug {
    keiner,   // the cache does not read the table
    buchung,  // a row is the booking of the same id
    kind,     // a row belongs to the booking in its booking_id
    gast,     // a row is the guest of the bookings with its guest_id
};
// A table missing here changes everything the cache holds.
using Bezuege = std::map<std::string, Bezug, std::less<>>;

// The state a cache stands at: the file's state, taken first, then kern::datenstand's number
// checked afresh. A page that took the same number before it read anything read no older
// state than the file's, so every commit its figures miss lies after `datei`.
struct Lesestand {
    uint64_t stand = 0;
    std::optional<Dateistand> datei;
};

struct Nachzulesen {
    Lesestand neu;                // the state to stand at once the cache has read again
    bool alles = true;            // or else only:
    std::set<int64_t> buchungen;  // bookings changed, maybe a few more
    std::set<std::string, std::less<>> tabellen;  // with changed rows
};

// What the commits since `alt` changed for a cache that reads the tables as `bezuege` says.
// Never inside a kern::Bindung.
Nachzulesen nachzulesen(const Lesestand& alt, const Bezuege& bezuege);

}  // namespace kern
