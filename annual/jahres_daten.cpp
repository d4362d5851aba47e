/*
 * Collects a year's stays and blocked periods from the database and turns them into one record per
 * house. Stays and blocks are first read for all wanted houses and grouped by house id, then the
 * houses are walked in id order and take their rows out of those groups. Stays whose guest name
 * marks a blocking end up among the blocked periods, unpriced; the others are priced from one
 * shared stock of positions and seasons.
 */
#include "annual/jahres_daten.hpp"

#include <algorithm>
#include <map>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/hausfarben.hpp"
#include "core/konstanten.hpp"
#include "documents/gast_anzeige.hpp"
#include "language/parse.hpp"
#include "lib/text/digits.hpp"
#include "pricing/preise.hpp"
#include "pricing/zahl.hpp"

namespace jahresuebersicht {

namespace {

// Null and empty text both mean "not paid yet"; anything else must parse as a date.
std::optional<text::Date> datum(const sql::Value& v) {
    if (v.is_null() || (v.is_text() && v.text().empty())) return std::nullopt;
    return i18n::pdate(v);
}

std::string quelle(const sql::Row& b) {
    // The uid is tested first, so a stay that has one counts as Micazu whatever its quelle column
    // says.
    if (!b["micazu_uid"].str().empty()) return "Micazu";
    if (b["quelle"].is_text() && b["quelle"].text() == "excel") return "Excel";
    return "hier";
}

// Nights from `an` up to `ab` that lie in `jahr` (0 when none).
int im_jahr(const text::Date& an, const text::Date& ab, int jahr) {
    // Both ends are clipped to the half-open year. A stay from 28 December 2024 to 3 January 2025
    // has 2 nights in 2025 and 4 in 2024; a stay outside the year would come out negative and is
    // raised to 0.
    const long j0 = text::Date{jahr, 1, 1}.days(), j1 = text::Date{jahr + 1, 1, 1}.days();
    return static_cast<int>(std::max(0L, std::min(ab.days(), j1) - std::max(an.days(), j0)));
}

}  // namespace

std::vector<Hausjahr> jahres_daten(int jahr, std::string_view haus) {
    const kern::Einstellungen s = kern::get_settings();
    // ISO dates sort as text in date order, so the queries can compare strings. A departure on 1
    // January has no night in the year and is left out by the strict comparison.
    const std::string j0 = text::Date{jahr, 1, 1}.iso(), j1 = text::Date{jahr + 1, 1, 1}.iso();
    std::optional<int64_t> nur;
    if (text::all_digits(haus)) {
        nur = text::digits_value(haus);
        if (!nur) return {};  // beyond any id
    }
    // One query each for the stays and the blocks of all houses: a query per house would
    // scan the whole table once per house.
    const std::string filter = nur ? " AND house_id=?" : "";
    // The order follows the placeholders of both queries: arrival before j1, departure after j0,
    // then the optional house.
    sql::Params p{j1, j0};
    if (nur) p.emplace_back(*nur);
    std::map<int64_t, kern::Rows> stays, blocks;
    for (sql::Row& b :
         kern::q("SELECT b.*, g.name AS gast FROM bookings b "
                 "JOIN guests g ON g.id=b.guest_id "
                 // through the departures: the arrivals before the year's end are the whole
                 // history before it
                 "WHERE b.status!='storniert' AND +b.anreise<? AND b.abreise>?" +
                     (nur ? std::string(" AND b.house_id=?") : "") + " ORDER BY +b.anreise, b.id",
                 p))
        stays[b["house_id"].as_int()].push_back(std::move(b));
    for (sql::Row& r : kern::q(
             "SELECT * FROM blocks WHERE anreise<? AND abreise>?" + filter + " ORDER BY anreise",
             p))
        blocks[r["house_id"].as_int()].push_back(std::move(r));
    // many stays to price: the positions of the year's stays and the seasons in two queries
    // instead of one per stay
    std::vector<long long> ids;
    for (const auto& [hid, rows] : stays)
        for (const sql::Row& b : rows) ids.push_back(b["id"].as_int());
    // Filled at the first stay that needs a price, so a year with nothing but blockings never
    // loads it. The ids cover all collected stays, so one load serves every house.
    std::optional<preise::Preisvorrat> vorrat;

    std::vector<Hausjahr> out;
    // A house without stays or blocks still gets an empty record, while an unknown id gives no
    // record at all.
    for (const sql::Row& h : kern::q("SELECT * FROM houses ORDER BY id")) {
        const int64_t hid = h["id"].as_int();
        if (nur && hid != *nur) continue;
        Hausjahr hj;
        hj.name = h["name"].str();
        hj.farbe = kern::hausfarbe(h);
        for (const sql::Row& b : stays[hid]) {
            const text::Date an = i18n::pdate(b["anreise"]), ab = i18n::pdate(b["abreise"]);
            std::string name = dokumente::gast_anzeige(b["gast"].str());
            // Such a booking only keeps the house closed: it gets no price and does not appear in
            // the list of stays.
            if (kern::BLOCKIERUNG.search(name)) {
                hj.sperren.push_back({an, ab, std::move(name), im_jahr(an, ab, jahr)});
                continue;
            }
            if (!vorrat) vorrat = preise::preisvorrat_laden(ids);
            Jahresbuchung e;
            e.nr = b["id"].as_int();
            e.gast = std::move(name);
            e.anreise = an;
            e.abreise = ab;
            e.tage_jahr = im_jahr(an, ab, jahr);
            e.gaeste = b["erwachsene"].as_int() + b["kinder"].as_int();
            e.status = b["status"].str();
            e.quelle = quelle(b);
            // The price covers the whole stay, even when only some of its nights lie in the year.
            e.betrag =
                preise::totals(preise::build_lines(b, h, s, "rechnung", "de", *vorrat)).brutto.wert;
            e.mit_anzahlung = preise::zahl_oder_0(b["anzahlung"]).wert != 0;
            e.anz_bez = datum(b["anzahlung_bezahlt"]);
            e.rest_bez = datum(b["rest_bezahlt"]);
            hj.buchungen.push_back(std::move(e));
        }
        for (const sql::Row& r : blocks[hid]) {
            const text::Date an = i18n::pdate(r["anreise"]), ab = i18n::pdate(r["abreise"]);
            hj.sperren.push_back({an, ab, r["titel"].str(), im_jahr(an, ab, jahr)});
        }
        out.push_back(std::move(hj));
    }
    return out;
}

}  // namespace jahresuebersicht
