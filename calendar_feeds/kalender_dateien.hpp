#pragma once
// One calendar file per house in the calendar folder, rewritten only when the occupancy in
// it changed, so a cloud client syncs nothing after an ordinary form post.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lib/db/sqlite.hpp"

namespace ical {

// The file of every house (house id -> file name): a name that an earlier house already
// has gets "_<id>" before ".ics", so no house overwrites another's calendar.
std::map<int64_t, std::string> kalender_dateinamen();
// The calendar folder of the current settings.
std::string kalender_dir();
// Writes the changed files; the names of the houses written, in id order. [] when nothing
// changed or the folder cannot be made.
std::vector<std::string> kalender_dateien_schreiben();

}  // namespace ical
