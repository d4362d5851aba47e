#include "calendar_view/start.hpp"

#include <map>

#include "bookings/konflikte.hpp"
#include "core/datenbank.hpp"
#include "lib/web/app.hpp"
#include "payments/erinnerungen.hpp"

namespace kalender {

namespace {

using json = nlohmann::ordered_json;

struct Belegt {
    std::map<long long, kern::Rows> buchungen, sperrzeiten;
};

// Everything that may overlap a stay arriving on `ab` or later, per house, in the order of
// the overlap check's reads (rowid order: it sorts nothing).
Belegt belegt_ab(const std::string& ab) {
    Belegt b;
    for (auto& r : kern::q("SELECT b.id, b.house_id, b.anreise, b.abreise, g.name AS gast "
                           "FROM bookings b JOIN guests g ON g.id=b.guest_id "
                           "WHERE b.status!='storniert' AND b.abreise>? ORDER BY b.id",
                           {ab}))
        b.buchungen[r["house_id"].as_int()].push_back(std::move(r));
    for (auto& r : kern::q("SELECT id, house_id, anreise, abreise, titel FROM blocks "
                           "WHERE abreise>? ORDER BY id",
                           {ab}))
        b.sperrzeiten[r["house_id"].as_int()].push_back(std::move(r));
    return b;
}

bool ueberschneidet(const sql::Row& r, const std::string& anreise, const std::string& abreise) {
    return r["anreise"].str() < abreise && r["abreise"].str() > anreise;
}

}  // namespace

std::vector<std::string> konflikte(const text::Date& heute) {
    const kern::Rows geprueft = kern::q(
        "SELECT b.id, b.house_id, b.anreise, b.abreise, g.name AS gast, h.name AS haus "
        "FROM bookings b JOIN guests g ON g.id=b.guest_id "
        "JOIN houses h ON h.id=b.house_id "
        "WHERE b.status='bestaetigt' AND b.abreise>=? ORDER BY b.id",
        {heute.iso()});
    std::vector<std::string> out;
    if (geprueft.empty()) return out;
    std::string frueheste = geprueft.front()["anreise"].str();
    for (const auto& b : geprueft) frueheste = std::min(frueheste, b["anreise"].str());
    const Belegt belegt = belegt_ab(frueheste);
    static const kern::Rows keine;
    const auto liste = [](const std::map<long long, kern::Rows>& m,
                          long long haus) -> const kern::Rows& {
        const auto it = m.find(haus);
        return it == m.end() ? keine : it->second;
    };

    for (const auto& b : geprueft) {
        const long long haus = b["house_id"].as_int(), id = b["id"].as_int();
        const std::string anreise = b["anreise"].str(), abreise = b["abreise"].str();
        const std::string kopf = b["haus"].str() + ": Buchung #" + std::to_string(id) + " (" +
                                 b["gast"].str() + ") überschneidet ";
        for (const auto& a : liste(belegt.buchungen, haus))
            if (a["id"].as_int() != id && ueberschneidet(a, anreise, abreise))
                out.push_back(kopf + buchungen::konflikt_text_buchung(a));
        for (const auto& s : liste(belegt.sperrzeiten, haus))
            if (ueberschneidet(s, anreise, abreise))
                out.push_back(kopf + buchungen::konflikt_text_sperrzeit(s));
    }
    return out;
}

web::Response index(web::Request& r) {
    const text::Date heute = text::today();
    json houses = json::array();
    for (const auto& h : kern::q("SELECT * FROM houses ORDER BY id")) houses.push_back(h.to_json());
    json upcoming = json::array();
    for (const auto& b :
         kern::q("SELECT b.*, g.name AS gast, h.name AS haus FROM bookings b "
                 "JOIN guests g ON g.id=b.guest_id JOIN houses h ON h.id=b.house_id "
                 "WHERE b.status!='storniert' AND b.abreise>=? ORDER BY b.anreise, b.id LIMIT 12",
                 {heute.iso()}))
        upcoming.push_back(b.to_json());
    // Actions of neighbouring subsystems show only once their routes answer.
    json aktionen = json::object();
    for (const char* e : {"gruss_erledigt", "nk_erledigt", "zahlung_bezahlt", "sync", "nachricht",
                          "gast_nachricht"})
        aktionen[e] = r.app && r.app->is_bound(e);
    json conflicts = json::array();
    for (auto& k : konflikte(heute)) conflicts.push_back(std::move(k));
    return web::render_template(
        "index.html", {{"houses", std::move(houses)},
                       {"upcoming", std::move(upcoming)},
                       {"conflicts", std::move(conflicts)},
                       {"erinnerungen", zahlungen::to_json(*zahlungen::erinnerungen_aktuell())},
                       {"aktionen", std::move(aktionen)},
                       {"heute", heute.iso()}});
}

}  // namespace kalender
