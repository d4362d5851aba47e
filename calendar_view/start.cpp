#include "calendar_view/start.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "bookings/konflikte.hpp"
#include "calendar_view/belegung.hpp"
#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "lib/web/app.hpp"
#include "payments/erinnerungen.hpp"

namespace kalender {

namespace {

using json = nlohmann::ordered_json;

// One side of the sweep over a house's periods: a confirmed stay whose conflicts are asked
// for, another stay that may occupy the house, or a blocked period.
enum class Rolle { geprueft, belegt, sperre };

struct Zeitraum {
    const sql::Row* row;
    Rolle rolle;
    std::string anreise, abreise;
    long long id;
};

bool ueberschneiden(const Zeitraum& a, const Zeitraum& b) {
    return a.anreise < b.abreise && a.abreise > b.anreise;
}

// What overlaps one confirmed stay, in the overlap check's order (rowid order of each group).
struct Treffer {
    std::vector<const Zeitraum*> buchungen, sperrzeiten;
};

}  // namespace

std::vector<std::string> konflikte(const text::Date& heute) {
    // Dates only: the guests' and houses' names are read for the few stays that overlap.
    // "+status": the departure index picks the stays, not the status index along all years.
    const kern::Rows geprueft = kern::q(
        "SELECT b.id, b.house_id, b.anreise, b.abreise FROM bookings b "
        "WHERE +b.status='bestaetigt' AND b.abreise>=? ORDER BY +b.id",
        {heute.iso()});
    std::vector<std::string> out;
    if (geprueft.empty()) return out;
    std::string frueheste = geprueft.front()["anreise"].str();
    for (const auto& b : geprueft) frueheste = std::min(frueheste, b["anreise"].str());
    // Everything that may overlap a stay arriving on `frueheste` or later.
    const kern::Rows belegt = kern::q(
        "SELECT b.id, b.house_id, b.anreise, b.abreise FROM bookings b "
        "WHERE b.status!='storniert' AND b.abreise>?",
        {frueheste});
    const kern::Rows sperrzeiten = kern::q(
        "SELECT id, house_id, anreise, abreise, titel FROM blocks WHERE abreise>?", {frueheste});

    std::map<long long, std::vector<Zeitraum>> je_haus;
    const auto aufnehmen = [&](const kern::Rows& rows, Rolle rolle) {
        for (const auto& r : rows)
            je_haus[r["house_id"].as_int()].push_back(
                {&r, rolle, r["anreise"].str(), r["abreise"].str(), r["id"].as_int()});
    };
    aufnehmen(geprueft, Rolle::geprueft);
    aufnehmen(belegt, Rolle::belegt);
    aufnehmen(sperrzeiten, Rolle::sperre);

    // Per house by arrival, one pass: a period stays in view while it has not ended by the
    // next arrival, so each stay meets only what lies around it, never the whole history.
    std::map<long long, Treffer> treffer;
    for (auto& [haus, zeitraeume] : je_haus) {
        std::sort(zeitraeume.begin(), zeitraeume.end(),
                  [](const Zeitraum& a, const Zeitraum& b) { return a.anreise < b.anreise; });
        std::vector<const Zeitraum*> offen;
        for (const Zeitraum& z : zeitraeume) {
            std::erase_if(offen, [&](const Zeitraum* o) { return o->abreise <= z.anreise; });
            for (const Zeitraum* o : offen) {
                if (!ueberschneiden(*o, z)) continue;
                const auto paar = [&](const Zeitraum& pruef, const Zeitraum& anderer) {
                    if (pruef.rolle != Rolle::geprueft) return;
                    if (anderer.rolle == Rolle::belegt && anderer.id != pruef.id)
                        treffer[pruef.id].buchungen.push_back(&anderer);
                    if (anderer.rolle == Rolle::sperre)
                        treffer[pruef.id].sperrzeiten.push_back(&anderer);
                };
                paar(*o, z);
                paar(z, *o);
            }
            offen.push_back(&z);
        }
    }
    if (treffer.empty()) return out;

    // The names of the stays met; a stay whose guest or house is missing takes no part, as
    // in a check that joins them.
    nlohmann::json ids = nlohmann::json::array();
    for (const auto& [id, t] : treffer) {
        ids.push_back(id);
        for (const Zeitraum* a : t.buchungen) ids.push_back(a->id);
    }
    std::map<long long, std::pair<std::string, std::string>> namen;  // id: guest, house
    for (const auto& r :
         kern::q("SELECT b.id, g.name, h.name FROM bookings b "
                 "JOIN guests g ON g.id=b.guest_id JOIN houses h ON h.id=b.house_id "
                 "WHERE b.id IN (SELECT value FROM json_each(?))",
                 {ids.dump()}))
        namen[r[0].as_int()] = {r[1].str(), r[2].str()};

    const auto nach_id = [](const Zeitraum* a, const Zeitraum* b) { return a->id < b->id; };
    for (const auto& b : geprueft) {
        const auto it = treffer.find(b["id"].as_int());
        if (it == treffer.end()) continue;
        const auto name = namen.find(it->first);
        if (name == namen.end()) continue;
        auto& [andere, sperren] = it->second;
        std::sort(andere.begin(), andere.end(), nach_id);
        std::sort(sperren.begin(), sperren.end(), nach_id);
        const std::string kopf = name->second.second + ": Buchung #" + b["id"].str() + " (" +
                                 name->second.first + ") überschneidet ";
        for (const Zeitraum* a : andere) {
            const auto gast = namen.find(a->id);
            if (gast == namen.end()) continue;
            sql::Row zeile = *a->row;
            zeile.set("gast", gast->second.first);
            out.push_back(kopf + buchungen::konflikt_text_buchung(zeile));
        }
        for (const Zeitraum* s : sperren)
            out.push_back(kopf + buchungen::konflikt_text_sperrzeit(*s->row));
    }
    return out;
}

namespace {

// The landlord's most frequent view, and its check reads every stay still to come: the
// lines are kept while the database and the day stay the same.
std::shared_ptr<const std::vector<std::string>> konflikte_gemerkt(const text::Date& heute) {
    using Zeilen = std::vector<std::string>;
    if (kern::gebunden()) return std::make_shared<const Zeilen>(konflikte(heute));
    static std::mutex sperre;
    static uint64_t stand = 0;
    static text::Date tag;
    static std::shared_ptr<const Zeilen> gemerkt;
    const uint64_t jetzt = kern::datenstand();  // before anything is read
    {
        const std::lock_guard lock(sperre);
        if (gemerkt && stand == jetzt && tag == heute) return gemerkt;
    }
    auto neu = std::make_shared<const Zeilen>(konflikte(heute));
    const std::lock_guard lock(sperre);
    stand = jetzt;
    tag = heute;
    gemerkt = neu;
    return neu;
}

}  // namespace

web::Response index(web::Request& r) {
    const text::Date heute = text::today();
    json houses = json::array();
    for (const auto& h : kern::q("SELECT * FROM houses ORDER BY id")) houses.push_back(h.to_json());
    // Along the arrivals from the earliest that can still be here: the twelve are found
    // without joining and sorting every stay still to come.
    json upcoming = json::array();
    for (const auto& b :
         kern::q("SELECT b.*, g.name AS gast, h.name AS haus FROM bookings b "
                 "JOIN guests g ON g.id=b.guest_id JOIN houses h ON h.id=b.house_id "
                 "WHERE b.status!='storniert' AND +b.abreise>=? AND b.anreise>=? "
                 "ORDER BY b.anreise, b.id LIMIT 12",
                 {heute.iso(), frueheste_anreise(heute)}))
        upcoming.push_back(b.to_json());
    // Actions of neighbouring subsystems show only once their routes answer.
    json aktionen = json::object();
    for (const char* e : {"gruss_erledigt", "nk_erledigt", "zahlung_bezahlt", "sync", "nachricht",
                          "gast_nachricht"})
        aktionen[e] = r.app && r.app->is_bound(e);
    json conflicts = json::array();
    for (const auto& k : *konflikte_gemerkt(heute)) conflicts.push_back(k);
    return web::render_template(
        "index.html", {{"houses", std::move(houses)},
                       {"upcoming", std::move(upcoming)},
                       {"conflicts", std::move(conflicts)},
                       {"erinnerungen", zahlungen::to_json(*zahlungen::erinnerungen_aktuell())},
                       {"aktionen", std::move(aktionen)},
                       {"heute", heute.iso()}});
}

}  // namespace kalender
