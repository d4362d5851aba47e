/*
 * Holds fixed lookup data: a name pattern, the UID domain, occupancy ranks and German calendar
 * names.
 */
#include "core/konstanten.hpp"

namespace kern {

const text::Regex BLOCKIERUNG("blokkering|blocking|blockierung|geblokkeerd|eigen gebruik",
                              text::IGNORECASE);

const char* const UID_DOMAIN = "tavelund.invalid";

// The higher number wins, so 3 beats 2 and 2 beats 1.
const std::map<std::string, int, std::less<>> RANG = {
    {"b-bestaetigt", 3}, {"b-angebot", 2}, {"block", 1}};

// The empty first entry lets a month number index directly: MONATE[3] is "März".
const std::array<const char*, 13> MONATE = {"",        "Januar",   "Februar", "März",   "April",
                                            "Mai",     "Juni",     "Juli",    "August", "September",
                                            "Oktober", "November", "Dezember"};
const std::array<const char*, 7> WT_KURZ = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
const std::array<const char*, 7> WT_LANG = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                            "Freitag", "Samstag",  "Sonntag"};

}  // namespace kern
