/*
 * Reads the stays and blocked periods that touch a window of nights and lays them out as bars for
 * a week row. belegungen queries both tables and groups the items by house; belegungen_gemerkt
 * puts a small cache, shared between threads, in front of it. Callers then pick one house with
 * von_haus and hand its list to wochen_balken, which clips each item to the seven days. Periods
 * are half-open throughout: the departure day holds no night of its item.
 */
#include "calendar_view/belegung.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "language/parse.hpp"

namespace kalender {

namespace {

using json = nlohmann::ordered_json;

// The earliest arrival in `tabelle` that can still hold the night of `tag`: the longest
// period's length before it, read from its own index.
std::string frueheste_anreise(const std::string& tabelle, const text::Date& tag) {
    // The table name is joined into the SQL because a name cannot be bound as a parameter; the
    // callers pass only the fixed names "bookings" and "blocks". An empty table yields NULL, which
    // counts as length 0.
    const auto r = kern::q1("SELECT MAX(julianday(abreise)-julianday(anreise)) FROM " + tabelle);
    const double laengste = r && !(*r)[size_t{0}].is_null() ? (*r)[size_t{0}].as_double() : 0.0;
    // Rounding up keeps the bound from falling too late, and the clamp keeps odd dates from giving
    // a negative or huge shift. With a longest stay of 14 nights, 20 July gives 6 July.
    return tag.plus_days(-static_cast<long>(std::ceil(std::clamp(laengste, 0.0, 1e6)))).iso();
}

// NULL and empty text count as 0, so a booking without numbers still gets a sum of persons.
long long anzahl(const sql::Value& v) {
    return v.is_null() || (v.is_text() && v.text().empty()) ? 0 : v.as_int();
}

}  // namespace

std::string frueheste_anreise(const text::Date& tag) {
    return frueheste_anreise("bookings", tag);
}

json to_json(const Belegung& b) {
    json j = {{"kind", b.kind},
              {"text", b.text},
              {"id", b.id ? json(*b.id) : json(nullptr)},
              {"anreise", b.anreise.iso()},
              {"abreise", b.abreise.iso()},
              {"micazu", b.micazu},
              {"status", b.status}};
    // A blocked period ends here without the guest's keys, so readers must check the kind before
    // using them.
    if (b.ist_block()) return j;
    j["personen"] = b.personen;
    j["tel"] = b.tel.to_json();
    j["sprache"] = b.sprache;
    j["notizen"] = b.notizen.to_json();
    return j;
}

Belegungen belegungen(const text::Date& von, const text::Date& bis) {
    Belegungen out;
    // Nothing that arrived longer before `von` than the longest stay can still be there, so
    // the arrival index reads the window and not the years before it.
    const sql::Params grenzen{bis.iso(), von.iso(), frueheste_anreise("bookings", von)};
    // The parameters fill the question marks in order: end, start, earliest arrival. For the
    // window 1 July to 1 August, a stay that leaves on 1 July is out and one that arrives on 31
    // July is in.
    for (const sql::Row& r :
         kern::q("SELECT b.id, b.house_id, b.anreise, b.abreise, b.status, b.micazu_uid, "
                 "b.erwachsene, b.kinder, b.notizen, g.name, g.telefon, g.sprache "
                 "FROM bookings b JOIN guests g ON g.id=b.guest_id "
                 "WHERE b.status!='storniert' AND b.anreise<? AND b.abreise>? AND b.anreise>=? "
                 "ORDER BY b.anreise, b.id",
                 grenzen)) {
        Belegung b;
        b.status = r["status"].str();
        b.kind = "b-" + b.status;
        b.text = r["name"].str();
        b.id = r["id"].as_int();
        b.anreise = i18n::pdate(r["anreise"]);
        b.abreise = i18n::pdate(r["abreise"]);
        b.micazu = !r["micazu_uid"].str().empty();
        b.personen = anzahl(r["erwachsene"]) + anzahl(r["kinder"]);
        b.tel = r["telefon"];
        b.sprache = r["sprache"].str().empty() ? "de" : r["sprache"].str();
        b.notizen = r["notizen"];
        out[r["house_id"].as_int()].push_back(std::move(b));
    }
    // Blocked periods need the bound from their own table: one longer than the longest stay would
    // otherwise be missed.
    for (const sql::Row& r : kern::q("SELECT house_id, anreise, abreise, titel FROM blocks "
                                     "WHERE anreise<? AND abreise>? AND anreise>=? "
                                     "ORDER BY anreise, id",
                                     {bis.iso(), von.iso(), frueheste_anreise("blocks", von)})) {
        Belegung b;
        b.kind = "block";
        b.status = "block";
        const std::string titel = r["titel"].str();
        b.text = titel.empty() ? "Sperrzeit" : "Sperrzeit: " + titel;
        b.anreise = i18n::pdate(r["anreise"]);
        b.abreise = i18n::pdate(r["abreise"]);
        b.micazu = true;
        out[r["house_id"].as_int()].push_back(std::move(b));
    }
    return out;
}

std::shared_ptr<const Belegungen> belegungen_gemerkt(const text::Date& von, const text::Date& bis) {
    // While kern::gebunden() holds, the result is read afresh and neither taken from the shared
    // cache nor put into it.
    if (kern::gebunden()) return std::make_shared<const Belegungen>(belegungen(von, bis));
    static std::mutex sperre;
    static uint64_t stand = 0;
    static std::map<std::pair<long, long>, std::shared_ptr<const Belegungen>> gemerkt;
    // If the data changes during the query, the result is filed under the older state, so a call
    // that sees the new state reads again.
    const uint64_t jetzt = kern::datenstand();  // before anything is read
    const auto fenster = std::pair(von.days(), bis.days());
    {
        // The lock covers the lookup only and is free during the query. Two threads may therefore
        // read the same window at once; the later result replaces the equal earlier one.
        const std::lock_guard lock(sperre);
        if (stand == jetzt)
            if (const auto it = gemerkt.find(fenster); it != gemerkt.end()) return it->second;
    }
    auto neu = std::make_shared<const Belegungen>(belegungen(von, bis));
    const std::lock_guard lock(sperre);
    // One state number covers all entries, so a change drops them together. A fifth window also
    // empties the cache; callers still holding a result keep it through their shared pointer.
    if (stand != jetzt || gemerkt.size() >= 4) {
        gemerkt.clear();
        stand = jetzt;
    }
    gemerkt[fenster] = neu;
    return neu;
}

// The reference points into `b` or to a static empty list, so `b` must outlive its use.
const std::vector<Belegung>& von_haus(const Belegungen& b, long long haus) {
    static const std::vector<Belegung> keine;
    const auto it = b.find(haus);
    return it == b.end() ? keine : it->second;
}

json to_json(const Balken& b) {
    json j = to_json(b.item);
    j["col"] = b.col();
    j["links_offen"] = b.links_offen;
    j["rechts_offen"] = b.rechts_offen;
    j["naechte"] = b.naechte;
    return j;
}

std::vector<Balken> wochen_balken(const text::Date& wochenstart,
                                  const std::vector<Belegung>& items) {
    const long start = wochenstart.days();
    const long ende = start + 7;
    std::vector<Balken> out;
    for (const Belegung& it : items) {
        const long an = it.anreise.days(), ab = it.abreise.days();
        // An item needs at least one night in this week to get a bar.
        if (an >= ende || ab <= start) continue;
        const long i = an - start, j = ab - start;
        Balken b{.item = it,
                 .start = i >= 0 ? static_cast<int>(2 * i + 2) : 1,
                 .stop = j <= 6 ? static_cast<int>(2 * j + 2) : 15,
                 .links_offen = i<0, .rechts_offen = j> 6,
                 .naechte = it.naechte()};
        out.push_back(std::move(b));
    }
    // The house's list has blocked periods after the stays, so it has to be sorted again by
    // arrival; items with equal arrival keep their order.
    std::stable_sort(out.begin(), out.end(), [](const Balken& a, const Balken& b) {
        return a.item.anreise < b.item.anreise;
    });
    return out;
}

}  // namespace kalender
