#pragma once
// Who occupies each house when: the stays that are not cancelled and the blocked periods of
// the portal feed as uniform items, and their bars on the half-day grid of one week row.
// A stay holds the afternoon of its arrival day, the days between and the morning of its
// departure day, so a changeover day is shared without overlap.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lib/db/sqlite.hpp"
#include "lib/text/date.hpp"

namespace kalender {

struct Belegung {
    std::string kind;  // "b-" + the booking's status, or "block"
    std::string text;  // guest name, or the "Sperrzeit" label
    std::optional<long long> id;
    text::Date anreise, abreise;
    bool micazu = false;
    std::string status;
    // stays only
    long long personen = 0;
    sql::Value tel;
    std::string sprache;
    sql::Value notizen;

    bool ist_block() const { return kind == "block"; }
    long naechte() const { return abreise.days() - anreise.days(); }
};
// Eleven keys for a stay, seven for a blocked period.
nlohmann::ordered_json to_json(const Belegung& b);

// House id -> its items: stays by arrival, then blocked periods by arrival. Houses without
// an item have no entry.
using Belegungen = std::map<long long, std::vector<Belegung>>;

// The earliest arrival of a stay that can still hold the night of `tag`: no stay is longer
// than the longest one stored.
std::string frueheste_anreise(const text::Date& tag);

// The items that hold a night of [von, bis).
Belegungen belegungen(const text::Date& von, const text::Date& bis);
// The same, kept for the last few windows asked for while the database stays unchanged:
// the calendar is the view the landlord moves through most.
std::shared_ptr<const Belegungen> belegungen_gemerkt(const text::Date& von, const text::Date& bis);

// The items of `haus` in `b`, an empty list when there are none.
const std::vector<Belegung>& von_haus(const Belegungen& b, long long haus);

struct Balken {
    Belegung item;             // a copy
    int start = 1, stop = 15;  // grid lines of the 14 half-day columns
    bool links_offen = false, rechts_offen = false;
    long naechte = 0;

    std::string col() const { return std::to_string(start) + " / " + std::to_string(stop); }
};
// The item's keys, then col, links_offen, rechts_offen, naechte.
nlohmann::ordered_json to_json(const Balken& b);

// The bars of the items that touch the week from `wochenstart`, by arrival (stable).
std::vector<Balken> wochen_balken(const text::Date& wochenstart,
                                  const std::vector<Belegung>& items);

}  // namespace kalender
