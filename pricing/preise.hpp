#pragma once
// The price lines of one booking, in print order, each with its `summe`.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/einstellungen.hpp"
#include "lib/db/sqlite.hpp"
#include "pricing/nebenkosten.hpp"
#include "pricing/positionen.hpp"
#include "pricing/preiszeile.hpp"
#include "pricing/saison.hpp"

namespace preise {

// The booking columns the price calculation reads ("or 0" applied, INTEGER kept whole).
struct Buchungswerte {
    std::optional<long long> id;  // a record without id has no manual positions
    long long house_id = 0;
    std::string anreise;
    std::string abreise;
    Zahl erwachsene;
    Zahl kinder;
    Zahl preis_nacht;
    Zahl endreinigung;
    Zahl kurtaxe;
    Zahl pauschale;
    Zahl tagespauschale;
    bool preismodell = false;
    Zaehler strom;
    Zaehler wasser;
};
Buchungswerte buchungswerte(const sql::Row& b);

// Whether the stay is priced by night sections (and so needs the house's seasons).
bool braucht_saisons(const Buchungswerte& b);

// Pure: the lines from values in memory. `saisons` is used under the season price model
// when neither a flat price nor a day rate is set. Throws Fehler on unreadable dates.
Preiszeilen zeilen_berechnen(const Buchungswerte& b, std::string_view hausname,
                             const kern::Einstellungen& s, const std::vector<Position>& positionen,
                             const Saisons& saisons, std::string_view art,
                             std::string_view lang = "de");

// Reads the booking's positions and, where needed, its house's seasons.
Preiszeilen build_lines(const sql::Row& b, const sql::Row& h, const kern::Einstellungen& s,
                        std::string_view art, std::string_view lang = "de");

// The positions of every booking and the seasons of every house, read with two queries, for
// callers that price many bookings at once (a per-booking query scans the whole table).
struct Preisvorrat {
    std::unordered_map<long long, std::vector<Position>> positionen;  // by booking id
    std::unordered_map<long long, Saisons> saisons;                   // by house id
};
Preisvorrat preisvorrat_laden();
// Only the positions of the bookings `ids` (and the seasons of every house).
Preisvorrat preisvorrat_laden(const std::vector<long long>& ids);
// build_lines with the positions and seasons taken from `vorrat`.
Preiszeilen build_lines(const sql::Row& b, const sql::Row& h, const kern::Einstellungen& s,
                        std::string_view art, std::string_view lang, const Preisvorrat& vorrat);

}  // namespace preise
