#pragma once
// One house's portal feed applied to the store in one transaction: blocked periods rebuilt,
// portal bookings created, linked, moved, cancelled or unlinked.
#include <vector>

#include "calendar_feeds/ical_lesen.hpp"
#include "lib/db/sqlite.hpp"

namespace micazu {

struct Statistik {
    int neu = 0;
    int aktualisiert = 0;
    int verknuepft = 0;
    int storniert = 0;
    int sperrzeiten = 0;
};

// `h` is the house's whole row. Any error leaves the store as it was and reaches the caller.
Statistik import_events(const sql::Row& h, const std::vector<ical::FeedEvent>& events);

}  // namespace micazu
