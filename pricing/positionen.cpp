/*
 * Supplies the manual price positions of a booking from two sources: stored rows, and a posted
 * form whose columns arrive as four parallel lists. The form path settles type, sign and quantity,
 * so that the price is never negative and the type alone tells whether it is added or deducted.
 */
#include "pricing/positionen.hpp"

#include <algorithm>
#include <cmath>

#include "core/datenbank.hpp"
#include "pricing/lesen.hpp"

namespace preise {

namespace {
std::optional<Zahl> wert_oder_nichts(const sql::Value& v) {
    if (v.is_null()) return std::nullopt;
    if (v.is_int()) return Zahl(static_cast<long long>(v.as_int()));
    return Zahl(v.as_double());
}
}  // namespace

Position position_aus(const sql::Row& r) {
    return {r["typ"].str(), r["text"].str(), wert_oder_nichts(r["menge"]),
            wert_oder_nichts(r["preis"])};
}

std::vector<sql::Row> positionen_von(long long bid) {
    return kern::q("SELECT * FROM positionen WHERE booking_id=? ORDER BY sort, id", {bid});
}

std::vector<PositionEintrag> positionen_aus_formular(const std::vector<std::string>& typ,
                                                     const std::vector<std::string>& text,
                                                     const std::vector<std::string>& menge,
                                                     const std::vector<std::string>& preis) {
    const size_t zeilen = std::min({typ.size(), text.size(), menge.size(), preis.size()});
    std::vector<PositionEintrag> out;
    for (size_t i = 0; i < zeilen; ++i) {
        const std::optional<double> p = fnum_opt(preis[i]);
        const std::string t = trimmen(text[i]);
        // A row with neither a readable price nor a text is an unused form row. A text without a
        // price is kept, with price 0.
        if (!p && t.empty()) continue;
        PositionEintrag e;
        e.typ = (typ[i] == "zuschlag" || typ[i] == "rabatt" || typ[i] == "rabatt_prozent")
                    ? typ[i]
                    : "zuschlag";
        // A typed surcharge of -20 becomes a "rabatt" of 20; the sign itself is dropped below,
        // where the price is stored.
        if (e.typ == "zuschlag" && p && *p < 0) e.typ = "rabatt";
        e.text = t;
        if (e.typ == "rabatt_prozent") {
            e.menge = Zahl(1);
        } else if (const auto m = fnum_opt(menge[i])) {
            e.menge = Zahl(*m);
        } else {
            e.menge = Zahl(1);
        }
        e.preis = p ? Zahl(std::fabs(*p)) : Zahl(0);
        // The index of the form row, so skipped rows leave gaps but the order stays as entered.
        e.sort = static_cast<int>(i);
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace preise
