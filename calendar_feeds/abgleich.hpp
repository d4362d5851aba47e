#pragma once
// The portal sync: every house's portal feed fetched, read and applied on one button.
#include <optional>
#include <string>
#include <utility>

#include "calendar_feeds/import.hpp"
#include "lib/db/sqlite.hpp"
#include "lib/web/app.hpp"

namespace micazu {

// Exactly one of the two: the statistics of the import, or the German reason it did not run.
using SyncErgebnis = std::pair<std::optional<Statistik>, std::optional<std::string>>;

// `h` is the house's whole row. Errors of reading or applying the feed are not caught.
SyncErgebnis sync_house(const sql::Row& h);
// "1 neu übernommen, 3 Sperrzeiten"; "keine Änderungen" when every counter is 0.
std::string sync_text(const Statistik& stat);
// POST /sync: one message per house, then back to the page that posted.
web::Response sync(web::Request& r);

}  // namespace micazu
