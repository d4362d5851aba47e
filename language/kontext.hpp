#pragma once
// The values every page template receives: document languages and flags, the text
// lookup, house colours, the number of due reminders, the child age limit, the
// salutation choices and the document opening.
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>

namespace i18n {

struct SeitenKontext {
    nlohmann::ordered_json SPRACHEN;  // code -> label
    nlohmann::ordered_json FLAGGEN;   // code -> flag emoji
    nlohmann::ordered_json HF;        // house id (as text) -> {farbe, text, hell, name}
    size_t N_ERINNERUNGEN = 0;
    int ALTER = 16;
    nlohmann::ordered_json ANREDEN;  // salutation key -> label
};

// For every page, from the database as it is now: a database error gives no house colours
// and the limit 16; the reminder count is the handle's `erinnerungen_anzahl`, 0 while that
// slot is empty or when it fails for any reason.
SeitenKontext seiten_kontext();

}  // namespace i18n
