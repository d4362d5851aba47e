#pragma once
// The figures of one calendar year per house: stays with their prices and paid marks, and
// the blocked periods. Read afresh on every call; nothing is kept.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/text/date.hpp"

namespace jahresuebersicht {

struct Jahresbuchung {
    int64_t nr = 0;
    std::string gast;  // display name
    text::Date anreise, abreise;
    int tage_jahr = 0;  // nights inside the year
    int64_t gaeste = 0;
    std::string status;  // "angebot" or "bestaetigt"
    std::string quelle;  // "Micazu", "Excel" or "hier"
    double betrag = 0;   // gross price of the whole stay
    bool mit_anzahlung = false;
    std::optional<text::Date> anz_bez, rest_bez;
};

struct Sperre {
    text::Date anreise, abreise;
    std::string titel;
    int tage_jahr = 0;
};

struct Hausjahr {
    std::string name;
    std::string farbe;  // #rrggbb
    std::vector<Jahresbuchung> buchungen;
    std::vector<Sperre> sperren;  // blocking stays first, then the imported blocks
};

// One record per house in id order; `haus` of digits only selects that id, any other text
// every house. A stored date that is no ISO date throws.
std::vector<Hausjahr> jahres_daten(int jahr, std::string_view haus = "");

}  // namespace jahresuebersicht
