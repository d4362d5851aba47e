#pragma once
// Night-by-night prices: season sections of a stay, long-stay day rates, optional columns.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/einstellungen.hpp"
#include "lib/db/sqlite.hpp"
#include "lib/text/date.hpp"
#include "pricing/zahl.hpp"

namespace preise {

struct Saison {
    long long id = 0;
    std::string name;
    std::string von;  // 'MM-DD', inclusive
    std::string bis;  // 'MM-DD', inclusive; von > bis runs over the year end
    Zahl preis;       // 0 when empty
};
using Saisons = std::vector<Saison>;

struct Nachtabschnitt {
    text::Date von;
    text::Date bis;  // the day after the last night
    int n = 0;
    Zahl preis;
    std::string name;
};
using Nachtabschnitte = std::vector<Nachtabschnitt>;

// Season rows of a house ordered by von, id; empty on a database error.
std::vector<sql::Row> saisons(long long house_id);
Saison saison_aus(const sql::Row& r);
Saisons saisons_aus(const std::vector<sql::Row>& rows);

bool in_saison(std::string_view mmtt, std::string_view von, std::string_view bis);

// Pure: the nights from anreise up to abreise at the base price or the first matching season.
Nachtabschnitte nacht_abschnitte(text::Date anreise, text::Date abreise, Zahl basis,
                                 const Saisons& saisons);
// For a booking row: reads its house's seasons under the season price model; empty when
// the dates cannot be read or the stay has no night.
Nachtabschnitte nacht_abschnitte(const sql::Row& b);

// Effective long-stay day rate from a house's long-stay input, or nothing.
std::optional<double> langzeit_wirksam(std::string_view art, std::optional<double> wert,
                                       std::optional<double> preis_nacht);
// The house's long-stay day rate when it applies to a stay of `naechte` nights.
std::optional<Zahl> langzeit_tagessatz(const sql::Row& h, long long naechte,
                                       const kern::Einstellungen* s = nullptr);

// The field when the row has it, else the default.
sql::Value bkey(const sql::Row& b, std::string_view k, const sql::Value& standard = {});

}  // namespace preise
