#pragma once
// Which bookings a cache of per-booking values must read again after commits, so that one
// saved stay does not cost every other stay's figures. Whatever cannot be traced to bookings
// (another table, a gap in the record of changes) means reading everything again.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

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

// A value of each booking kept for one state of the database and of `Texte` (a shared
// pointer to the edited texts, new whenever they change): after commits only the bookings
// they touched are forgotten.
template <class Wert, class Texte>
struct JeBuchung {
    std::mutex sperre;
    Lesestand gelesen;
    Texte texte{};
    std::unordered_map<int64_t, Wert> werte;

    // Brings the kept values to the state `stand` a caller took before it read; false when
    // the caller read another state than they stand at. Under `sperre`.
    bool nachfuehren(uint64_t stand, const Texte& neue_texte, const Bezuege& bezuege) {
        if (texte != neue_texte) {
            werte.clear();
            texte = neue_texte;
        }
        if (stand <= gelesen.stand) return stand == gelesen.stand;
        const Nachzulesen n = nachzulesen(gelesen, bezuege);
        if (n.alles)
            werte.clear();
        else
            for (const int64_t id : n.buchungen) werte.erase(id);
        gelesen = n.neu;
        return stand == gelesen.stand;
    }
    // Whether values read at `stand` with `t` may be kept: no commit came in between.
    bool aktuell(uint64_t stand, const Texte& t) const {
        return gelesen.stand == stand && texte == t;
    }
};

}  // namespace kern
