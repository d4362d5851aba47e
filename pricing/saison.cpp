/*
 * Finds the price of each night of a stay and the day rate for long stays. Season rows are read by
 * `saisons`, turned into records by `saisons_aus` and matched night by night through `in_saison`;
 * `nacht_abschnitte` joins equal neighbouring nights into sections. The long-stay functions are
 * independent of this: one computes a rate from a house's input, the other decides by the number
 * of nights whether the house's rate applies.
 */
#include "pricing/saison.hpp"

#include <cmath>

#include "core/datenbank.hpp"
#include "lib/text/round.hpp"
#include "pricing/lesen.hpp"

namespace preise {

std::vector<sql::Row> saisons(long long house_id) {
    try {
        // The order decides overlaps, as `nacht_abschnitte` takes the first match: the earlier von
        // wins, then the lower id.
        return kern::q("SELECT * FROM saisonpreise WHERE house_id=? ORDER BY von, id", {house_id});
    } catch (const std::exception&) {
        return {};
    }
}

Saison saison_aus(const sql::Row& r) {
    return {r["id"].as_int(), r["name"].str(), r["von"].str(), r["bis"].str(),
            zahl_oder_0(r["preis"])};
}

Saisons saisons_aus(const std::vector<sql::Row>& rows) {
    Saisons out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back(saison_aus(r));
    return out;
}

// Plain text comparison works because MM-DD has fixed width. A season from 12-20 to 01-06 has von
// > bis, so 12-25 matches by the first test, 01-03 by the second and 06-01 by neither.
bool in_saison(std::string_view mmtt, std::string_view von, std::string_view bis) {
    if (von <= bis) return von <= mmtt && mmtt <= bis;
    return mmtt >= von || mmtt <= bis;
}

Nachtabschnitte nacht_abschnitte(text::Date anreise, text::Date abreise, Zahl basis,
                                 const Saisons& saisons) {
    Nachtabschnitte out;
    const long start = anreise.days(), ende = abreise.days();
    char mmtt[6] = "00-00";
    // The departure day is not a night. Arriving 06-30 and leaving 07-03 with a season from 07-01
    // to 08-31 gives one night at the base price, then a section of two nights.
    for (long tag = start; tag < ende; ++tag) {
        const text::Date d = text::Date::from_days(tag);
        mmtt[0] = static_cast<char>('0' + d.m / 10);
        mmtt[1] = static_cast<char>('0' + d.m % 10);
        mmtt[3] = static_cast<char>('0' + d.d / 10);
        mmtt[4] = static_cast<char>('0' + d.d % 10);
        const std::string_view tagtext(mmtt, 5);
        Zahl preis = basis;
        const std::string* name = nullptr;
        for (const auto& sa : saisons) {
            if (in_saison(tagtext, sa.von, sa.bis)) {
                preis = sa.preis;
                name = &sa.name;
                break;
            }
        }
        const std::string_view nv = name ? std::string_view(*name) : std::string_view();
        // Name and price must both agree, so a named season at the base price still gets its own
        // section.
        if (!out.empty() && out.back().preis.wert == preis.wert && out.back().name == nv) {
            out.back().bis = d.plus_days(1);
            ++out.back().n;
        } else {
            out.push_back({d, d.plus_days(1), 1, preis, std::string(nv)});
        }
    }
    return out;
}

Nachtabschnitte nacht_abschnitte(const sql::Row& b) {
    const auto an = datum_oder_nichts(b["anreise"]);
    const auto ab = datum_oder_nichts(b["abreise"]);
    if (!an || !ab) return {};
    Saisons sa;
    // Without the season price model the list stays empty and each night gets the base price.
    if (preismodell(b)) sa = saisons_aus(saisons(b["house_id"].as_int()));
    return nacht_abschnitte(*an, *ab, zahl_oder_0(b["preis_nacht"]), sa);
}

std::optional<double> langzeit_wirksam(std::string_view art, std::optional<double> wert,
                                       std::optional<double> preis_nacht) {
    // Written as a negated comparison so that NaN is turned away as well.
    if (!wert || !(*wert > 0.0)) return std::nullopt;
    // A monthly price counts as 30 days: 900 becomes 30.00 per day.
    if (art == "monat") return text::round_half_even(*wert / 30.0, 2);
    if (art == "rabatt") {
        // 25 percent off 80 gives 60.00. The cap at 100 keeps the rate from turning negative; a
        // result of 0 counts as no rate.
        const double r = text::round_half_even(
            preis_nacht.value_or(0.0) * (1.0 - std::min(*wert, 100.0) / 100.0), 2);
        if (r == 0.0) return std::nullopt;
        return r;
    }
    return text::round_half_even(*wert, 2);
}

namespace {

// Threshold of `langzeit_ab_naechte` (0 = off).
long long langzeit_schwelle(const kern::Einstellungen& s) {
    const auto it = s.find("langzeit_ab_naechte");
    const std::string_view v =
        (it == s.end() || it->second.empty()) ? "0" : std::string_view(it->second);
    const double x = fnum_oder(v, 0.0);
    // Converting a double outside the range of long long is undefined, so such values switch the
    // rate off.
    if (!std::isfinite(x) || std::fabs(x) > 9.0e18) return 0;
    return static_cast<long long>(std::trunc(x));
}

}  // namespace

std::optional<Zahl> langzeit_tagessatz(const sql::Row& h, long long naechte,
                                       const kern::Einstellungen* s) {
    long long schwelle;
    if (s && !s->empty()) {
        schwelle = langzeit_schwelle(*s);
    } else {
        schwelle = langzeit_schwelle(kern::get_settings());
    }
    if (!h.has("langzeit_preis")) return std::nullopt;
    const sql::Value& rate = h["langzeit_preis"];
    // The threshold itself qualifies: at 28, a stay of 28 nights gets the rate and one of 27 does
    // not. Zero needs its own test, or every stay would pass.
    if (schwelle == 0 || !rate.truthy() || naechte < schwelle) return std::nullopt;
    return zahl_oder_0(rate);
}

// Only a missing column yields the default; a column that is present but NULL is returned as NULL.
sql::Value bkey(const sql::Row& b, std::string_view k, const sql::Value& standard) {
    return b.has(k) ? b[k] : standard;
}

}  // namespace preise
