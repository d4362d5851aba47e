#pragma once
// Manual price positions of a booking: surcharges, fixed and percentage discounts.
#include <optional>
#include <string>
#include <vector>

#include "lib/db/sqlite.hpp"
#include "pricing/zahl.hpp"

namespace preise {

// A stored position as the price calculation reads it.
struct Position {
    std::string typ;
    std::string text;
    std::optional<Zahl> menge;  // nothing when NULL
    std::optional<Zahl> preis;  // nothing when NULL
};
Position position_aus(const sql::Row& r);

// A position made from one posted form row.
struct PositionEintrag {
    std::string typ;  // "zuschlag", "rabatt" or "rabatt_prozent"
    std::string text;
    Zahl menge;
    Zahl preis;  // 0 or more
    int sort = 0;
};

// The booking's rows of `positionen`, ordered by sort, id.
std::vector<sql::Row> positionen_von(long long bid);

// The posted rows (values of pos_typ, pos_text, pos_menge, pos_preis, row by row).
std::vector<PositionEintrag> positionen_aus_formular(const std::vector<std::string>& typ,
                                                     const std::vector<std::string>& text,
                                                     const std::vector<std::string>& menge,
                                                     const std::vector<std::string>& preis);

}  // namespace preise
