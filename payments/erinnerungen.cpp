#include "payments/erinnerungen.hpp"

#include <algorithm>
#include <mutex>
#include <set>

#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "core/einstellungen.hpp"
#include "core/nachlesen.hpp"
#include "language/parse.hpp"
#include "payments/fristen.hpp"
#include "payments/geburtstage.hpp"
#include "payments/zahlungsliste.hpp"
#include "pricing/nebenkosten.hpp"
#include "pricing/preiszeile.hpp"

namespace zahlungen {

namespace {

using json = nlohmann::ordered_json;

std::string sprache_oder_de(const sql::Value& v) {
    const std::string s = v.str();
    return s.empty() ? "de" : s;
}

void geburtstage_anhaengen(std::vector<Erinnerung>& liste, const text::Date& heute, long g) {
    for (const auto& r : kern::q("SELECT id, name, geburtstag, gruss_jahr, sprache FROM guests "
                                 "WHERE geburtstag!='' AND geburtstag IS NOT NULL")) {
        const auto n = geburtstage::naechster_geburtstag(r["geburtstag"].str(), heute);
        if (!n.datum) continue;
        const long tage = n.datum->days() - heute.days();
        if (tage < 0 || tage > g || r["gruss_jahr"].as_int() == n.datum->y) continue;
        Erinnerung e;
        e.art = "geburtstag";
        e.datum = *n.datum;
        e.tage = tage;
        e.gast = r["name"].str();
        e.gid = r["id"].as_int();
        e.alter = n.alter;
        e.sprache = sprache_oder_de(r["sprache"]);
        liste.push_back(std::move(e));
    }
}

void zahlungen_anhaengen(std::vector<Erinnerung>& liste, const std::vector<Zahlungszeile>& f) {
    for (const auto& z : f)
        for (const auto* p : {&z.anzahlung, &z.rest}) {
            if (!*p) continue;
            const Posten& q = **p;
            Erinnerung e;
            e.art = q.art;
            e.datum = *q.frist;  // both statuses need a due date
            e.tage = *q.tage;
            e.gast = z.b["gast"].str();
            e.gid = z.b["guest_id"].as_int();
            e.bid = z.b["id"].as_int();
            e.betrag = q.betrag;
            e.haus = z.b["house_id"].as_int();
            e.anreise = z.b["anreise"].str();
            e.sprache = sprache_oder_de(z.b["sprache"]);
            liste.push_back(std::move(e));
        }
}

// With `abreise`, the departure of each entry besides (the order of the list); with `nur`,
// only those bookings.
void nebenkosten_anhaengen(std::vector<Erinnerung>& liste, const text::Date& heute,
                           const kern::Einstellungen& s,
                           std::vector<std::string>* abreise = nullptr,
                           const std::set<int64_t>* nur = nullptr) {
    if (!preise::nk_modus(s)) return;
    const long n = tage_einstellung(s, "nk_erinnerung_tage", 0);
    std::string ab = kern::einstellung(s, "fristen_ab");
    if (ab.empty()) ab = "9999";
    // Through the index of unsettled stays, not the status index along all years; equal
    // departures by booking number.
    for (const auto& b : kern::q(
             "SELECT b.*, g.name AS gast, g.sprache AS sprache FROM bookings b "
             "JOIN guests g ON g.id=b.guest_id WHERE +b.status='bestaetigt' AND b.abreise<=? "
             "AND b.abreise>=? AND COALESCE(b.nk_erledigt,'')='' AND COALESCE(b.anzahlung,0)>0" +
                 std::string(nur ? " AND b.id IN (SELECT value FROM json_each(?))" : "") +
                 " ORDER BY b.abreise, b.id",
             nur ? sql::Params{heute.plus_days(-n).iso(), ab, nlohmann::json(*nur).dump()}
                 : sql::Params{heute.plus_days(-n).iso(), ab})) {
        const auto abrechnung = preise::nk_abrechnung(b, s);
        Erinnerung e;
        e.art = "nebenkosten";
        e.datum = i18n::pdate(b["abreise"]);
        e.tage = e.datum.days() - heute.days();
        e.gast = b["gast"].str();
        e.gid = b["guest_id"].as_int();
        e.bid = b["id"].as_int();
        e.haus = b["house_id"].as_int();
        e.anreise = b["anreise"].str();
        e.sprache = sprache_oder_de(b["sprache"]);
        if (abrechnung) e.betrag = abrechnung->saldo.wert;
        e.zaehler = abrechnung.has_value();
        liste.push_back(std::move(e));
        if (abreise) abreise->push_back(b["abreise"].str());
    }
}

// Upcoming first, by date; the kinds keep their order within one date.
void nach_datum(std::vector<Erinnerung>& liste) {
    std::stable_sort(liste.begin(), liste.end(), [](const Erinnerung& a, const Erinnerung& b) {
        return std::pair(a.tage >= 0, a.datum) < std::pair(b.tage >= 0, b.datum);
    });
}

}  // namespace

json to_json(const Erinnerung& e) {
    json j = {{"art", e.art},
              {"datum", e.datum.iso()},
              {"tage", e.tage},
              {"gast", e.gast},
              {"gid", e.gid}};
    if (e.art == "geburtstag") {
        j["alter"] = e.alter ? json(*e.alter) : json(nullptr);
        j["sprache"] = e.sprache;
        return j;
    }
    j["bid"] = e.bid ? json(*e.bid) : json(nullptr);
    if (e.art != "nebenkosten") j["betrag"] = e.betrag ? json(*e.betrag) : json(nullptr);
    j["haus"] = e.haus;
    j["anreise"] = e.anreise;
    j["sprache"] = e.sprache;
    if (e.art == "nebenkosten") {
        j["betrag"] = e.betrag ? json(*e.betrag) : json(nullptr);
        j["zaehler"] = e.zaehler;
    }
    return j;
}

json to_json(const std::vector<Erinnerung>& liste) {
    json j = json::array();
    for (const auto& e : liste) j.push_back(to_json(e));
    return j;
}

std::vector<Erinnerung> erinnerungen(std::optional<text::Date> heute_opt) {
    const text::Date heute = heute_opt.value_or(text::today());
    const kern::Einstellungen s = kern::get_settings();
    std::vector<Erinnerung> liste;
    geburtstage_anhaengen(liste, heute, tage_einstellung(s, "erinnerung_geburtstag_tage", 7));
    zahlungen_anhaengen(liste, faellige_zahlungen(heute));
    nebenkosten_anhaengen(liste, heute, s);
    nach_datum(liste);
    return liste;
}

namespace {

// Today's list in its three parts, each in its own order, for the state of the database
// they were read at. After a commit the birthdays are read again only when a guest
// changed, and the due payments and pending utility statements only of the bookings it
// touched.
struct Vorrat {
    std::mutex m;
    kern::Lesestand gelesen;
    std::optional<text::Date> tag;
    std::vector<Erinnerung> geburtstage, zahlungen, nebenkosten;
    std::vector<std::string> nk_abreise;  // per utility entry: its booking's departure
    std::shared_ptr<const std::vector<Erinnerung>> liste;
};

Vorrat& vorrat() {
    static Vorrat v;
    return v;
}

// What the list reads besides the settings, houses and seasons: guests, bookings with
// their positions (prices) and documents (due dates). Part payments play no part: an item
// is due until its paid mark is set. Nor do the cash book and imported calendar blocks.
const kern::Bezuege& bezuege() {
    using kern::Bezug;
    static const kern::Bezuege b = {{"bookings", Bezug::buchung},     {"guests", Bezug::gast},
                                    {"positionen", Bezug::kind},      {"documents", Bezug::kind},
                                    {"teilzahlungen", Bezug::keiner}, {"kasse", Bezug::keiner},
                                    {"kasse_dauer", Bezug::keiner},   {"blocks", Bezug::keiner},
                                    {"micazu_ignore", Bezug::keiner}};
    return b;
}

bool frueher(const Erinnerung& a, const Erinnerung& b) {
    return a.anreise != b.anreise ? a.anreise < b.anreise : a.bid < b.bid;
}

// The kept payment entries with those of the bookings `ids` read again, in list order.
std::vector<Erinnerung> zahlungen_nachgelesen(const std::vector<Erinnerung>& alt,
                                              const std::set<int64_t>& ids,
                                              const text::Date& heute) {
    std::vector<Erinnerung> neu;
    zahlungen_anhaengen(
        neu, faellige_zahlungen_fuer(std::vector<long long>(ids.begin(), ids.end()), heute));
    std::vector<Erinnerung> out;
    out.reserve(alt.size() + neu.size());
    auto n = neu.begin();
    for (const Erinnerung& e : alt) {
        if (ids.count(*e.bid)) continue;
        for (; n != neu.end() && frueher(*n, e); ++n) out.push_back(std::move(*n));
        out.push_back(e);
    }
    for (; n != neu.end(); ++n) out.push_back(std::move(*n));
    return out;
}

// The kept utility entries with those of the bookings `ids` read again, in list order (by
// departure, then booking).
void nebenkosten_nachlesen(Vorrat& v, const std::set<int64_t>& ids, const text::Date& heute,
                           const kern::Einstellungen& s) {
    std::vector<Erinnerung> neu;
    std::vector<std::string> neu_ab;
    nebenkosten_anhaengen(neu, heute, s, &neu_ab, &ids);
    std::vector<Erinnerung> out;
    std::vector<std::string> out_ab;
    out.reserve(v.nebenkosten.size() + neu.size());
    out_ab.reserve(out.capacity());
    size_t n = 0;
    const auto neue_vor = [&](const std::string* ab, int64_t bid) {
        for (; n < neu.size() && (!ab || (neu_ab[n] != *ab ? neu_ab[n] < *ab : *neu[n].bid < bid));
             ++n) {
            out.push_back(std::move(neu[n]));
            out_ab.push_back(std::move(neu_ab[n]));
        }
    };
    for (size_t i = 0; i < v.nebenkosten.size(); ++i) {
        const int64_t bid = *v.nebenkosten[i].bid;
        if (ids.count(bid)) continue;
        neue_vor(&v.nk_abreise[i], bid);
        out.push_back(std::move(v.nebenkosten[i]));
        out_ab.push_back(std::move(v.nk_abreise[i]));
    }
    neue_vor(nullptr, 0);
    v.nebenkosten = std::move(out);
    v.nk_abreise = std::move(out_ab);
}

}  // namespace

std::shared_ptr<const std::vector<Erinnerung>> erinnerungen_aktuell() {
    const text::Date heute = text::today();
    if (kern::gebunden())
        return std::make_shared<const std::vector<Erinnerung>>(erinnerungen(heute));
    const uint64_t stand = kern::datenstand();  // before anything is read
    Vorrat& v = vorrat();
    // held while computing: after a write the pages waiting here share one computation
    std::lock_guard lock(v.m);
    const bool heutig = v.liste && v.tag == heute;
    if (heutig && v.gelesen.stand == stand) return v.liste;
    if (heutig && stand < v.gelesen.stand)  // the page reads an older state
        return std::make_shared<const std::vector<Erinnerung>>(erinnerungen(heute));
    const kern::Nachzulesen n = kern::nachzulesen(v.gelesen, bezuege());
    const bool ganz = n.alles || !heutig;
    v.liste.reset();  // a failing computation leaves no stale list behind
    const kern::Einstellungen s = kern::get_settings();
    if (ganz || n.tabellen.count("guests")) {
        v.geburtstage.clear();
        geburtstage_anhaengen(v.geburtstage, heute,
                              tage_einstellung(s, "erinnerung_geburtstag_tage", 7));
    }
    if (ganz) {
        v.zahlungen.clear();
        zahlungen_anhaengen(v.zahlungen, faellige_zahlungen(heute));
    } else if (!n.buchungen.empty()) {
        v.zahlungen = zahlungen_nachgelesen(v.zahlungen, n.buchungen, heute);
    }
    if (ganz) {
        v.nebenkosten.clear();
        v.nk_abreise.clear();
        nebenkosten_anhaengen(v.nebenkosten, heute, s, &v.nk_abreise);
    } else if (!n.buchungen.empty()) {
        nebenkosten_nachlesen(v, n.buchungen, heute, s);
    }
    std::vector<Erinnerung> liste = v.geburtstage;
    liste.insert(liste.end(), v.zahlungen.begin(), v.zahlungen.end());
    liste.insert(liste.end(), v.nebenkosten.begin(), v.nebenkosten.end());
    nach_datum(liste);
    v.liste = std::make_shared<const std::vector<Erinnerung>>(std::move(liste));
    v.gelesen = n.neu;
    v.tag = heute;
    return v.liste;
}

size_t erinnerungen_anzahl() {
    return erinnerungen_aktuell()->size();
}

}  // namespace zahlungen
