/*
 * Rebuilds the plan house by house from the submitted form, leaving the given plan untouched. In
 * each house the stays come first: ticked ones are copied with their corrections, and their final
 * name and head count are remembered by booking id. The cleanings follow and take over those
 * values, so both lists name a guest alike.
 */
#include "housekeeping/bearbeiten.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "bookings/formular.hpp"
#include "lib/text/unicode.hpp"

namespace housekeeping {

namespace {

// A count typed as digits (blanks around allowed); anything else, or a number too large
// to read, keeps the old one. Counts are limited as the booking form limits them, so the
// head count of a stay never overflows.
int64_t zahl(const web::MultiDict& f, const std::string& feld, int64_t alt) {
    const std::string roh = f.get(feld);
    const std::string_view t = text::strip(roh);
    // Checked first because from_chars alone would accept "-3" and read "12a" as 12.
    if (!nur_ziffern(t)) return alt;
    int64_t n = 0;
    if (std::from_chars(t.data(), t.data() + t.size(), n).ec != std::errc()) return alt;
    return std::min<int64_t>(n, buchungen::max_gaeste);
}

}  // namespace

Plan hk_bearbeiten(const Plan& daten, const web::MultiDict& f) {
    // Without this mark the absence of ticks would count as unticking, and every stay would be
    // dropped.
    if (f.get("bearbeitet") != "1") return daten;
    std::set<std::string, std::less<>> dabei;
    for (std::string& v : f.getlist("dabei")) dabei.insert(std::move(v));

    Plan out;
    out.reserve(daten.size());
    for (const HausPlan& h : daten) {
        HausPlan neu{h.name, h.farbe, {}, {}};
        std::map<int64_t, std::pair<std::string, int64_t>> namen;
        std::set<int64_t> gelistet;
        for (const Aufenthalt& a : h.aufenthalte) {
            gelistet.insert(a.id);
            const std::string id = std::to_string(a.id);
            if (!dabei.count(id)) continue;
            Aufenthalt k = a;
            const std::string roh_name = f.get("gast_" + id);
            const std::string_view name = text::strip(roh_name);
            if (!name.empty()) k.gast = std::string(name);
            k.erw = zahl(f, "erw_" + id, a.erw);
            k.kinder = zahl(f, "kinder_" + id, a.kinder);
            k.extra = f.get("extra_" + id);
            namen[a.id] = {k.gast, k.erw + k.kinder};
            neu.aufenthalte.push_back(std::move(k));
        }
        for (const Reinigung& r : h.reinigung) {
            // A cleaning goes only when its stay is listed in this house and unticked; one whose
            // stay is not listed has no tick to lose and remains.
            if (!dabei.count(std::to_string(r.bid)) && gelistet.count(r.bid)) continue;
            Reinigung k = r;
            k.extra = f.get("rextra_" + std::to_string(r.bid));
            if (const auto it = namen.find(r.bid); it != namen.end())
                std::tie(k.gast, k.gaeste) = it->second;
            // The following stay may be corrected too; if it was unticked it is not in the map,
            // and the cleaning keeps the next guest and count from the plan.
            if (r.folge_id)
                if (const auto it = namen.find(*r.folge_id); it != namen.end())
                    std::tie(k.naechster_gast, k.naechste_gaeste) = it->second;
            neu.reinigung.push_back(std::move(k));
        }
        out.push_back(std::move(neu));
    }
    return out;
}

}  // namespace housekeeping
