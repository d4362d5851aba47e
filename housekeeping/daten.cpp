#include "housekeeping/daten.hpp"

#include <charconv>
#include <set>

#include "core/datenbank.hpp"
#include "core/hausfarben.hpp"
#include "core/konstanten.hpp"
#include "documents/gast_anzeige.hpp"
#include "language/parse.hpp"

namespace housekeeping {

using json = nlohmann::ordered_json;

namespace {

// A stay being worked on: the row's values with its date texts as stored.
struct Satz {
    sql::Row row;
    std::string gast, anreise, abreise;
};

std::string text_von(const sql::Value& v) {
    return v.is_null() ? std::string() : v.str();
}

// Python truthiness of a stored value.
bool wahr(const sql::Value& v) {
    if (v.is_null()) return false;
    if (v.is_number()) return v.as_double() != 0;
    return !v.text().empty();
}

Aufenthalt aufenthalt(const Satz& s, const text::Date& an, const text::Date& ab) {
    const sql::Row& r = s.row;
    Aufenthalt a;
    a.id = r["id"].as_int();
    a.anreise = an;
    a.abreise = ab;
    a.tage = ab.days() - an.days();
    a.gast = s.gast;
    a.land = text_von(r["land"]);
    a.erw = r["erwachsene"].as_int(0);
    a.kinder = r["kinder"].as_int(0);
    a.telefon = text_von(r["telefon"]);
    a.email = text_von(r["email"]);
    a.status = text_von(r["status"]);
    a.langzeit = wahr(r["tagespauschale"]);
    a.flug_an = text_von(r["flug_an"]);
    a.zeit_an = text_von(r["zeit_an"]);
    a.flug_ab = text_von(r["flug_ab"]);
    a.zeit_ab = text_von(r["zeit_ab"]);
    return a;
}

int64_t personen(const sql::Row& r) {
    return r["erwachsene"].as_int(0) + r["kinder"].as_int(0);
}

}  // namespace

bool nur_ziffern(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

Plan housekeeping_daten(const text::Date& von, const text::Date& bis, std::string_view haus,
                        bool mit_angeboten) {
    std::optional<int64_t> nur_haus;
    if (nur_ziffern(haus)) {
        int64_t id = -1;  // too many digits for an id: no house has it
        if (std::from_chars(haus.data(), haus.data() + haus.size(), id).ec != std::errc()) id = -1;
        nur_haus = id;
    }
    const std::string sql =
        std::string(
            "SELECT b.id, b.anreise, b.abreise, b.erwachsene, b.kinder, b.status, "
            "b.tagespauschale, b.flug_an, b.zeit_an, b.flug_ab, b.zeit_ab, g.name AS gast, "
            "g.telefon, g.email, g.land FROM bookings b JOIN guests g ON g.id = b.guest_id "
            "WHERE b.house_id = ? AND b.status IN ") +
        (mit_angeboten ? "(?,?)" : "(?)") + " ORDER BY b.anreise";

    Plan plan;
    for (const sql::Row& h : kern::q("SELECT * FROM houses ORDER BY id")) {
        const int64_t hid = h["id"].as_int();
        if (nur_haus && *nur_haus != hid) continue;
        sql::Params p{hid, "bestaetigt"};
        if (mit_angeboten) p.emplace_back("angebot");

        std::vector<Satz> alle;
        for (sql::Row& r : kern::q(sql, p)) {
            std::string gast = dokumente::gast_anzeige(r["gast"].str());
            std::string an = text_von(r["anreise"]), ab = text_von(r["abreise"]);
            if (kern::BLOCKIERUNG.search(gast)) {
                // a block straight after a stay delays that stay's cleaning to its end
                if (!alle.empty() && alle.back().abreise == an)
                    alle.back().abreise = std::max(alle.back().abreise, ab);
                continue;
            }
            alle.push_back({std::move(r), std::move(gast), std::move(an), std::move(ab)});
        }

        const std::set<std::string, std::less<>> abreisen = [&] {
            std::set<std::string, std::less<>> s;
            for (const Satz& x : alle) s.insert(x.abreise);
            return s;
        }();
        std::vector<std::pair<text::Date, text::Date>> tage;
        tage.reserve(alle.size());
        std::optional<size_t> naechster;
        for (size_t i = 0; i < alle.size(); ++i) {
            tage.emplace_back(i18n::pdate(alle[i].anreise), i18n::pdate(alle[i].abreise));
            if (!naechster && tage[i].first > bis) naechster = i;
        }
        const text::Date grenze = naechster ? tage[*naechster].first : bis;

        HausPlan hp;
        hp.name = h["name"].str();
        hp.farbe = kern::hausfarbe(h);
        for (size_t i = 0; i < alle.size(); ++i) {
            const Satz& s = alle[i];
            const auto& [an, ab] = tage[i];
            if ((an <= bis && ab >= von) || naechster == i) {
                Aufenthalt a = aufenthalt(s, an, ab);
                a.laufend = an < von;
                a.wechsel_an = abreisen.count(s.anreise) > 0;
                a.naechster = naechster == i;
                hp.aufenthalte.push_back(std::move(a));
            }
            if (von <= ab && ab <= grenze) {
                Reinigung r;
                r.bid = s.row["id"].as_int();
                r.datum = ab;
                r.haus = hp.name;
                r.farbe = hp.farbe;
                r.gast = s.gast;
                r.gaeste = personen(s.row);
                r.flug_ab = text_von(s.row["flug_ab"]);
                r.zeit_ab = text_von(s.row["zeit_ab"]);
                // overlapping stays that arrive before this departure are passed over
                for (size_t j = i + 1; j < alle.size(); ++j) {
                    const Satz& f = alle[j];
                    if (f.anreise < s.abreise) continue;
                    r.naechste = tage[j].first;
                    r.folge_id = f.row["id"].as_int();
                    r.naechster_gast = f.gast;
                    r.naechste_gaeste = personen(f.row);
                    r.naechster_flug = text_von(f.row["flug_an"]);
                    r.naechste_zeit = text_von(f.row["zeit_an"]);
                    break;
                }
                hp.reinigung.push_back(std::move(r));
            }
        }
        plan.push_back(std::move(hp));
    }
    return plan;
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
