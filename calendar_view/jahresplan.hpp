#pragma once
// The year plan of one house: morning and afternoon of every day, month and year counts
// with the share of confirmed days, and the free gaps from today to the year's end.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "calendar_view/belegung.hpp"
#include "lib/db/sqlite.hpp"
#include "lib/text/date.hpp"

namespace kalender {

// Who holds one half of a day.
struct Zustand {
    std::string kind;
    std::optional<long long> id;
    std::string text;
};

struct Zelle {
    text::Date d;
    std::optional<Zustand> vm, nm;  // morning: the night before; afternoon: the night from d
    bool we = false, vergangen = false, heute = false;
    std::optional<long long> ziel;  // booking the day links to
    bool frei = false;
    std::string titel;
};

struct Zaehlung {
    int bestaetigt = 0, angebot = 0, block = 0, frei = 0, tage = 0;
    int quote = 0;  // whole percent of confirmed days
};

struct Monatsplan {
    int monat = 1;
    std::string name;
    std::vector<std::optional<Zelle>> zellen;  // always 31; none past the month's end
    Zaehlung st;
};

struct Luecke {
    text::Date von, bis;
    long naechte = 0;
};

struct Jahresplan {
    sql::Row haus;
    std::vector<Monatsplan> monate;
    Zaehlung summe;
    std::vector<Luecke> luecken;
};
nlohmann::ordered_json to_json(Jahresplan p);
// The same for the year view: each month's cells come as `zellen_html`, the row's day cells
// written out at once (a year of forty houses has some fifteen thousand), links to a booking
// as `zu_buchung` followed by its id.
nlohmann::ordered_json ansicht_json(Jahresplan p, const std::string& zu_buchung);

// The plan of house `h` for year `y`, `heute` taken as today.
Jahresplan jahresplan(const sql::Row& h, int y, const text::Date& heute);
// The same from occupancy read already; it must cover 31 December of y - 1 to 1 January of
// y + 1.
Jahresplan jahresplan(const sql::Row& h, int y, const text::Date& heute, const Belegungen& b);

}  // namespace kalender
