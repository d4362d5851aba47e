#pragma once
// The cleaning plan of a period: per house the stays that touch it (and the first arrival
// after it) and one cleaning per departure with the stay that follows.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/text/date.hpp"

namespace housekeeping {

struct Aufenthalt {
    int64_t id = 0;
    text::Date anreise, abreise;
    long tage = 0;
    std::string gast, land;
    int64_t erw = 0, kinder = 0;
    std::string telefon, email, status;
    bool langzeit = false;
    std::string flug_an, zeit_an, flug_ab, zeit_ab;
    bool laufend = false, wechsel_an = false, naechster = false;
    std::string extra;  // a note of the mail form's edits
};

struct Reinigung {
    int64_t bid = 0;
    text::Date datum;
    std::string haus, farbe, gast;
    int64_t gaeste = 0;
    std::optional<text::Date> naechste;
    std::optional<int64_t> folge_id;
    std::string naechster_gast;
    int64_t naechste_gaeste = 0;
    std::string flug_ab, zeit_ab, naechster_flug, naechste_zeit;
    std::string extra;
};

struct HausPlan {
    std::string name, farbe;
    std::vector<Aufenthalt> aufenthalte;
    std::vector<Reinigung> reinigung;
};

using Plan = std::vector<HausPlan>;

// Reads each selected house from shortly before the period on, and further back only while
// its plan could depend on it: a blocking entry extends the stay before it, and the
// following stay may lie far after the period. `haus` of digits only selects
// that house id, anything else all houses. Throws Fehler for a stored date that is no date.
Plan housekeeping_daten(const text::Date& von, const text::Date& bis, std::string_view haus,
                        bool mit_angeboten);

// Dates as ISO texts, missing values as null.
nlohmann::ordered_json to_json(const Aufenthalt& a);
nlohmann::ordered_json to_json(const Reinigung& r);
nlohmann::ordered_json to_json(const HausPlan& h);
nlohmann::ordered_json to_json(const Plan& p);

// A text of the digits 0-9 only, at least one.
bool nur_ziffern(std::string_view s);

}  // namespace housekeeping
