#include "housekeeping/daten.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "core/fehler.hpp"
#include "core/hausfarben.hpp"
#include "core/konstanten.hpp"
#include "core/nachlesen.hpp"
#include "documents/gast_anzeige.hpp"
#include "language/parse.hpp"

namespace housekeeping {

using json = nlohmann::ordered_json;

namespace {

// A kept stay of a house with its date texts as stored and its dates read.
struct Satz {
    int64_t id = 0;
    std::string gast, anreise, abreise, land, telefon, email, status;
    std::string flug_an, zeit_an, flug_ab, zeit_ab;
    int64_t erw = 0, kinder = 0;
    bool langzeit = false;
    text::Date an, ab;
};

// A house with its kept stays from the cut on, in order of arrival, blocks applied.
struct Verlauf {
    int64_t id = 0;
    std::string name, farbe;
    std::vector<Satz> alle;
    std::set<std::string, std::less<>> abreisen;
    std::optional<std::string> fehler;  // a stored date that is no date
    bool sperre_vorn = false;           // a block read before the first kept stay
};

// Every house with its stays, and the house of every booking read (stays and blocks).
struct Bestand {
    std::vector<Verlauf> haeuser;
    std::unordered_map<int64_t, int64_t> haus_der_buchung;
};

std::string text_von(const sql::Cursor& c, int i) {
    return std::string(c.text(i));
}

// Python truthiness of a stored value.
bool wahr(const sql::Value& v) {
    if (v.is_null()) return false;
    if (v.is_number()) return v.as_double() != 0;
    return !v.text().empty();
}

// The stays of the status set that arrive on `ab` or later into the houses of `b` (of those
// in `nur` alone when given, whose stays are empty).
void aufenthalte_lesen(Bestand& b, bool mit_angeboten, const std::string& ab,
                       const std::set<int64_t>* nur) {
    std::map<int64_t, size_t> index;
    for (size_t i = 0; i < b.haeuser.size(); ++i)
        if (!nur || nur->count(b.haeuser[i].id)) index[b.haeuser[i].id] = i;
    sql::Params params;
    if (!ab.empty()) params.emplace_back(ab);
    if (nur) params.emplace_back(nlohmann::json(*nur).dump());
    auto con = kern::db();
    con.each(std::string("SELECT b.house_id, b.id, b.anreise, b.abreise, b.erwachsene, b.kinder, "
                         "b.status, b.tagespauschale, b.flug_an, b.zeit_an, b.flug_ab, b.zeit_ab, "
                         "g.name, g.telefon, g.email, g.land FROM bookings b "
                         "JOIN guests g ON g.id = b.guest_id WHERE b.status IN ") +
                 (mit_angeboten ? "('bestaetigt','angebot')" : "('bestaetigt')") +
                 (ab.empty() ? "" : " AND b.anreise>=?") +
                 (nur ? " AND b.house_id IN (SELECT value FROM json_each(?))" : "") +
                 " ORDER BY b.house_id, b.anreise, b.id",
             params, [&](const sql::Cursor& c) {
                 const auto it = index.find(c.integer(0));
                 if (it == index.end()) return;
                 b.haus_der_buchung[c.integer(1)] = c.integer(0);
                 std::vector<Satz>& alle = b.haeuser[it->second].alle;
                 std::string gast = dokumente::gast_anzeige(c.text(12));
                 if (kern::BLOCKIERUNG.search(gast)) {
                     if (alle.empty()) b.haeuser[it->second].sperre_vorn = true;
                     // a block straight after a stay delays that stay's cleaning to its end
                     if (!alle.empty() && alle.back().abreise == c.text(2))
                         alle.back().abreise = std::max(alle.back().abreise, text_von(c, 3));
                     return;
                 }
                 Satz s;
                 s.id = c.integer(1);
                 s.gast = std::move(gast);
                 s.anreise = text_von(c, 2);
                 s.abreise = text_von(c, 3);
                 s.erw = c.value(4).as_int(0);
                 s.kinder = c.value(5).as_int(0);
                 s.status = text_von(c, 6);
                 s.langzeit = wahr(c.value(7));
                 s.flug_an = text_von(c, 8);
                 s.zeit_an = text_von(c, 9);
                 s.flug_ab = text_von(c, 10);
                 s.zeit_ab = text_von(c, 11);
                 s.telefon = text_von(c, 13);
                 s.email = text_von(c, 14);
                 s.land = text_von(c, 15);
                 alle.push_back(std::move(s));
             });
    for (const auto& [id, i] : index) {
        Verlauf& v = b.haeuser[i];
        try {
            for (Satz& s : v.alle) {
                s.an = i18n::pdate(s.anreise);
                s.ab = i18n::pdate(s.abreise);
                v.abreisen.insert(s.abreise);
            }
        } catch (const Fehler& e) {
            v.fehler = e.what();  // ends every plan that shows this house
        }
    }
}

// Every house with its stays of the status set that arrive on `ab` or later.
Bestand laden(bool mit_angeboten, const std::string& ab) {
    Bestand b;
    for (const sql::Row& h : kern::q("SELECT * FROM houses ORDER BY id")) {
        Verlauf v;
        v.id = h["id"].as_int();
        v.name = h["name"].str();
        v.farbe = kern::hausfarbe(h);
        b.haeuser.push_back(std::move(v));
    }
    aufenthalte_lesen(b, mit_angeboten, ab, nullptr);
    return b;
}

// `alt` with the houses of the bookings `ids` read again: where each of them was, and where
// it is now.
Bestand nachgelesen(const Bestand& alt, const std::set<int64_t>& ids, bool mit_angeboten,
                    const std::string& ab) {
    std::set<int64_t> haeuser;
    for (const int64_t id : ids)
        if (const auto it = alt.haus_der_buchung.find(id); it != alt.haus_der_buchung.end())
            haeuser.insert(it->second);
    kern::q_zeilenweise(
        "SELECT house_id FROM bookings WHERE id IN (SELECT value FROM json_each(?))",
        {nlohmann::json(ids).dump()}, [&](const sql::Cursor& c) { haeuser.insert(c.integer(0)); });
    Bestand b;
    for (const Verlauf& v : alt.haeuser) {
        if (!haeuser.count(v.id)) {
            b.haeuser.push_back(v);
            continue;
        }
        Verlauf leer;
        leer.id = v.id;
        leer.name = v.name;
        leer.farbe = v.farbe;
        b.haeuser.push_back(std::move(leer));
    }
    for (const auto& [bid, haus] : alt.haus_der_buchung)
        if (!haeuser.count(haus)) b.haus_der_buchung.emplace(bid, haus);
    aufenthalte_lesen(b, mit_angeboten, ab, &haeuser);
    return b;
}

// The longest stay in whole days: a departure lies at most this far after its arrival.
long laengste_naechte() {
    const auto r = kern::q1("SELECT MAX(julianday(abreise)-julianday(anreise)) FROM bookings");
    const double n = r && !(*r)[size_t{0}].is_null() ? (*r)[size_t{0}].as_double() : 0.0;
    return static_cast<long>(std::ceil(std::clamp(n, 0.0, 1e6)));
}

// The stays read from a cut on, for the state of the database they were read at; a plan
// whose window lies after the cut is served from it. After a commit only the houses of
// the bookings it touched are read again.
struct Ausschnitt {
    kern::Lesestand gelesen;
    std::string ab;
    std::shared_ptr<const Bestand> bestand;
};

// What the stays read: bookings with their guest's name and contacts, and the houses. Prices,
// payments, documents, the cash book and imported calendar blocks play no part.
const kern::Bezuege& bezuege() {
    using kern::Bezug;
    static const kern::Bezuege b = {
        {"bookings", Bezug::buchung},     {"guests", Bezug::gast},
        {"teilzahlungen", Bezug::keiner}, {"positionen", Bezug::keiner},
        {"documents", Bezug::keiner},     {"kasse", Bezug::keiner},
        {"kasse_dauer", Bezug::keiner},   {"saisonpreise", Bezug::keiner},
        {"micazu_ignore", Bezug::keiner}, {"blocks", Bezug::keiner}};
    return b;
}

std::shared_ptr<const Bestand> bestand(bool mit_angeboten, const std::string& ab) {
    static std::mutex mutex;
    static Ausschnitt mit, ohne;
    if (kern::gebunden()) return std::make_shared<const Bestand>(laden(mit_angeboten, ab));
    const uint64_t stand = kern::datenstand();  // before anything is read
    Ausschnitt& a = mit_angeboten ? mit : ohne;
    // One reader at a time: a plan waiting here takes the stays instead of reading too.
    std::lock_guard lock(mutex);
    const bool passt = a.bestand && a.ab <= ab;
    if (passt && a.gelesen.stand == stand) return a.bestand;
    if (a.bestand && stand < a.gelesen.stand)  // the plan reads an older state
        return std::make_shared<const Bestand>(laden(mit_angeboten, ab));
    kern::Nachzulesen n = kern::nachzulesen(a.gelesen, bezuege());
    if (!passt || n.alles) {
        a.bestand = std::make_shared<const Bestand>(laden(mit_angeboten, ab));
        a.ab = ab;
    } else if (!n.buchungen.empty()) {
        a.bestand = std::make_shared<const Bestand>(
            nachgelesen(*a.bestand, n.buchungen, mit_angeboten, a.ab));
    }
    a.gelesen = n.neu;
    return a.bestand;
}

Aufenthalt aufenthalt(const Satz& s) {
    Aufenthalt a;
    a.id = s.id;
    a.anreise = s.an;
    a.abreise = s.ab;
    a.tage = s.ab.days() - s.an.days();
    a.gast = s.gast;
    a.land = s.land;
    a.erw = s.erw;
    a.kinder = s.kinder;
    a.telefon = s.telefon;
    a.email = s.email;
    a.status = s.status;
    a.langzeit = s.langzeit;
    a.flug_an = s.flug_an;
    a.zeit_an = s.zeit_an;
    a.flug_ab = s.flug_ab;
    a.zeit_ab = s.zeit_ab;
    return a;
}

}  // namespace

bool nur_ziffern(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

namespace {

HausPlan haus_plan(const Verlauf& v, const text::Date& von, const text::Date& bis) {
    const std::vector<Satz>& alle = v.alle;
    std::optional<size_t> naechster;
    for (size_t i = 0; i < alle.size() && !naechster; ++i)
        if (alle[i].an > bis) naechster = i;
    const text::Date grenze = naechster ? alle[*naechster].an : bis;

    HausPlan hp;
    hp.name = v.name;
    hp.farbe = v.farbe;
    for (size_t i = 0; i < alle.size(); ++i) {
        const Satz& s = alle[i];
        if ((s.an <= bis && s.ab >= von) || naechster == i) {
            Aufenthalt a = aufenthalt(s);
            a.laufend = s.an < von;
            a.wechsel_an = v.abreisen.count(s.anreise) > 0;
            a.naechster = naechster == i;
            hp.aufenthalte.push_back(std::move(a));
        }
        if (von <= s.ab && s.ab <= grenze) {
            Reinigung r;
            r.bid = s.id;
            r.datum = s.ab;
            r.haus = hp.name;
            r.farbe = hp.farbe;
            r.gast = s.gast;
            r.gaeste = s.erw + s.kinder;
            r.flug_ab = s.flug_ab;
            r.zeit_ab = s.zeit_ab;
            // overlapping stays that arrive before this departure are passed over
            for (size_t j = i + 1; j < alle.size(); ++j) {
                const Satz& f = alle[j];
                if (f.anreise < s.abreise) continue;
                r.naechste = f.an;
                r.folge_id = f.id;
                r.naechster_gast = f.gast;
                r.naechste_gaeste = f.erw + f.kinder;
                r.naechster_flug = f.flug_an;
                r.naechste_zeit = f.zeit_an;
                break;
            }
            hp.reinigung.push_back(std::move(r));
        }
    }
    return hp;
}

// Whether the stays before the cut leave the plan as it is. Each of them, blocks applied,
// departs at most one longest stay after the first stay read; so they must all be gone
// before the window and before every arrival the plan shows (changeovers are matched on
// the arrival day). Blocks read before any stay may have extended one of them.
bool vollstaendig(const Verlauf& v, const HausPlan& hp, const text::Date& von, long laengste) {
    if (v.alle.empty()) return !v.sperre_vorn;
    const text::Date spaetestens = v.alle.front().an.plus_days(laengste);
    if (!(spaetestens < von)) return false;
    for (const Aufenthalt& a : hp.aufenthalte)
        if (!(spaetestens < a.anreise)) return false;
    return true;
}

}  // namespace

Plan housekeeping_daten(const text::Date& von, const text::Date& bis, std::string_view haus,
                        bool mit_angeboten) {
    std::optional<int64_t> nur_haus;
    if (nur_ziffern(haus)) {
        int64_t id = -1;  // too many digits for an id: no house has it
        if (std::from_chars(haus.data(), haus.data() + haus.size(), id).ec != std::errc()) id = -1;
        nur_haus = id;
    }
    const long laengste = laengste_naechte();
    const auto erste = kern::q1("SELECT MIN(anreise) FROM bookings");
    const std::string erste_anreise = erste ? (*erste)[size_t{0}].str() : std::string();
    // The years before the window are read only as far back as a stay could reach into it;
    // the cut moves back while a house's plan could still depend on what lies before it.
    for (long zurueck = 2 * laengste + 1;; zurueck *= 2) {
        const bool alles = von.days() - zurueck <= text::Date{1, 1, 2}.days();
        const std::string ab = alles ? std::string() : von.plus_days(-zurueck).iso();
        const std::shared_ptr<const Bestand> b = bestand(mit_angeboten, ab);
        Plan plan;
        bool sauber = true;
        for (const Verlauf& v : b->haeuser) {
            if (nur_haus && *nur_haus != v.id) continue;
            if (v.fehler) throw Fehler(*v.fehler);
            HausPlan hp = haus_plan(v, von, bis);
            sauber = sauber && vollstaendig(v, hp, von, laengste);
            plan.push_back(std::move(hp));
        }
        if (sauber || alles || ab <= erste_anreise) return plan;
    }
}

namespace {

json datum_json(const std::optional<text::Date>& d) {
    return d ? json(d->iso()) : json(nullptr);
}

}  // namespace

json to_json(const Aufenthalt& a) {
    return {{"id", a.id},
            {"anreise", a.anreise.iso()},
            {"abreise", a.abreise.iso()},
            {"tage", a.tage},
            {"gast", a.gast},
            {"land", a.land},
            {"erw", a.erw},
            {"kinder", a.kinder},
            {"telefon", a.telefon},
            {"email", a.email},
            {"status", a.status},
            {"langzeit", a.langzeit},
            {"flug_an", a.flug_an},
            {"zeit_an", a.zeit_an},
            {"flug_ab", a.flug_ab},
            {"zeit_ab", a.zeit_ab},
            {"laufend", a.laufend},
            {"wechsel_an", a.wechsel_an},
            {"naechster", a.naechster},
            {"extra", a.extra}};
}

json to_json(const Reinigung& r) {
    return {{"bid", r.bid},
            {"datum", r.datum.iso()},
            {"haus", r.haus},
            {"farbe", r.farbe},
            {"gast", r.gast},
            {"gaeste", r.gaeste},
            {"naechste", datum_json(r.naechste)},
            {"folge_id", r.folge_id ? json(*r.folge_id) : json(nullptr)},
            {"naechster_gast", r.naechster_gast},
            {"naechste_gaeste", r.naechste_gaeste},
            {"flug_ab", r.flug_ab},
            {"zeit_ab", r.zeit_ab},
            {"naechster_flug", r.naechster_flug},
            {"naechste_zeit", r.naechste_zeit},
            {"extra", r.extra}};
}

json to_json(const HausPlan& h) {
    json a = json::array(), r = json::array();
    for (const Aufenthalt& x : h.aufenthalte) a.push_back(to_json(x));
    for (const Reinigung& x : h.reinigung) r.push_back(to_json(x));
    return {{"name", h.name}, {"farbe", h.farbe}, {"aufenthalte", a}, {"reinigung", r}};
}

json to_json(const Plan& p) {
    json out = json::array();
    for (const HausPlan& h : p) out.push_back(to_json(h));
    return out;
}

}  // namespace housekeeping
