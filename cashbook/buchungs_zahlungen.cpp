// The money the bookings record, as cash-book lines derived afresh on every view.
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>

#include "cashbook/kassenbuch.hpp"
#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "language/parse.hpp"
#include "lib/text/round.hpp"
#include "lib/text/unicode.hpp"
#include "payments/betraege.hpp"
#include "pricing/nebenkosten.hpp"
#include "pricing/preise.hpp"
#include "pricing/preiszeile.hpp"

namespace kassenbuch {

namespace {

struct Teilzahlung {
    std::string datum;
    double betrag;
};
using Teilzahlungen = std::map<std::pair<long long, std::string>, std::vector<Teilzahlung>>;

std::string zehn(const sql::Value& v) {
    const std::string s = v.str();
    return std::string(text::first_code_points(s, 10));
}

bool im_zeitraum(const std::string& d, const std::string& von, const std::string& bis) {
    return !d.empty() && von <= d && d <= bis;
}

// Only bookings with a date in the period can have a line there: a superset of what the
// candidate dates keep (a moved payment lands on the arrival, a moved settlement on the
// departure day). A stored date's first ten characters lie between ?1 and ?2 exactly when the
// whole text lies between ?1 and ?3, ?2 followed by the highest character. Each date is
// searched in its own index and the ids joined, so no other index of the table tempts the
// planner into reading every booking.
const char* const BUCHUNGEN =
    "SELECT b.*, g.name AS gast, h.name AS haus FROM bookings b"
    " JOIN guests g ON g.id=b.guest_id JOIN houses h ON h.id=b.house_id"
    " WHERE b.id IN (SELECT id FROM bookings WHERE anzahlung_bezahlt BETWEEN ?1 AND ?3"
    " UNION SELECT id FROM bookings WHERE rest_bezahlt BETWEEN ?1 AND ?3"
    " UNION SELECT id FROM bookings WHERE nk_erledigt BETWEEN ?1 AND ?3"
    " UNION SELECT id FROM bookings WHERE anreise BETWEEN ?1 AND ?2"
    " UNION SELECT id FROM bookings WHERE abreise BETWEEN ?1 AND ?2"
    " UNION SELECT booking_id FROM teilzahlungen WHERE datum BETWEEN ?1 AND ?3)"
    " AND b.status!='angebot'";
// Named bookings (?5, a JSON list of ids) are read by their ids alone: the period's test
// below keeps the lines in the period, and searching the period's dates would cost as much
// as reading the whole period.
const char* const GENANNTE =
    "SELECT b.*, g.name AS gast, h.name AS haus FROM bookings b"
    " JOIN guests g ON g.id=b.guest_id JOIN houses h ON h.id=b.house_id"
    " WHERE b.id IN (SELECT value FROM json_each(?5)) AND b.status!='angebot'";

// The utility total of a settled stay: the sum of its utility lines, each a billable
// meter's cost, without writing the lines' texts; nothing when its readings cannot be read.
std::optional<double> nk_summe(const sql::Row& b) {
    try {
        const preise::Nebenkosten n = preise::utility_calc(b);
        double summe = 0.0;
        for (const auto* w : {&n.strom, &n.wasser})
            if (*w && (*w)->abrechenbar.wert > 0.0) summe += (*w)->kosten.wert;
        return text::round_half_even(summe, 2);
    } catch (...) {
        return std::nullopt;
    }
}

std::vector<Eintrag> zeilen_lesen(const std::string& von, const std::string& bis,
                                  std::optional<long long> haus,
                                  const std::vector<long long>* nur) {
    const uint64_t stand = kern::datenstand();  // before anything is read
    const Einst e = einst();
    const kern::Einstellungen& s = e.s;
    std::vector<Eintrag> out;

    std::string sql = nur ? GENANNTE : BUCHUNGEN;
    sql::Params p = {von, bis, bis + "\U0010FFFF"};
    const bool ein_haus = haus && *haus != 0;
    if (ein_haus) sql += " AND b.house_id=?4";
    if (ein_haus || nur) p.emplace_back(ein_haus ? sql::Value(*haus) : sql::Value());
    if (nur) p.emplace_back(nlohmann::json(*nur).dump());
    sql += " ORDER BY b.id";
    const kern::Rows buchungen = kern::q(sql, p);
    if (buchungen.empty()) return out;

    // the part payments of these bookings, in one query
    std::string ids;
    for (const sql::Row& b : buchungen) ids += (ids.empty() ? "" : ",") + b["id"].str();
    Teilzahlungen tz_alle;
    for (const sql::Row& t :
         kern::q("SELECT booking_id, art, datum, betrag FROM teilzahlungen WHERE booking_id IN "
                 "(SELECT value FROM json_each('[' || ? || ']')) ORDER BY datum",
                 {ids}))
        tz_alle[{t[size_t{0}].as_int(), t[1].str()}].push_back({t[2].str(), t[3].as_double()});
    const bool nk = preise::nk_modus(s);

    static const std::vector<Teilzahlung> KEINE;
    const auto teile = [&](long long bid, const char* art) -> const std::vector<Teilzahlung>& {
        const auto it = tz_alle.find({bid, art});
        return it == tz_alle.end() ? KEINE : it->second;
    };
    // A payment recorded after departure counts on the arrival day.
    const auto wann = [](const sql::Row& b, const std::string& dt) -> std::pair<std::string, bool> {
        const std::string t(text::first_code_points(dt, 10));
        if (!t.empty() && t > b["abreise"].str()) return {b["anreise"].str(), true};
        return {t, false};
    };

    // Only bookings with a date in the period are priced.
    struct Kandidat {
        const sql::Row* b;
        std::string nk_dt;
        bool nk_nach;
    };
    std::vector<Kandidat> kandidaten;
    std::vector<long long> preis_ids;
    for (const sql::Row& b : buchungen) {
        const long long bid = b["id"].as_int();
        const std::string abreise = b["abreise"].str();
        std::string nk_dt = zehn(b["nk_erledigt"]);
        bool nk_nach = false;
        if (!nk_dt.empty() && nk_dt > i18n::pdate(abreise).plus_days(60).iso()) {
            nk_dt = abreise;
            nk_nach = true;
        }
        bool drin = im_zeitraum(wann(b, b["anzahlung_bezahlt"].str()).first, von, bis) ||
                    im_zeitraum(wann(b, b["rest_bezahlt"].str()).first, von, bis) ||
                    im_zeitraum(nk_dt, von, bis);
        for (const char* art : {"anzahlung", "rest"})
            for (const Teilzahlung& t : teile(bid, art))
                drin = drin || im_zeitraum(wann(b, t.datum).first, von, bis);
        if (!drin) continue;
        kandidaten.push_back({&b, std::move(nk_dt), nk_nach});
        preis_ids.push_back(bid);
    }
    if (kandidaten.empty()) return out;

    const preise::Preisvorrat vorrat = preise::preisvorrat_laden(preis_ids);
    std::unordered_map<long long, sql::Row> haeuser;
    for (sql::Row& h : kern::q("SELECT * FROM houses")) {
        const long long id = h["id"].as_int();
        haeuser.emplace(id, std::move(h));
    }

    for (const Kandidat& k : kandidaten) {
        const sql::Row& b = *k.b;
        const long long bid = b["id"].as_int();
        const std::string& nk_dt = k.nk_dt;
        const auto h = haeuser.find(b["house_id"].as_int());
        const zahlungen::SollBetraege soll = zahlungen::soll_betraege(
            b, h == haeuser.end() ? sql::Row() : h->second, s, vorrat, stand);

        const std::string gast = b["gast"].str();
        const auto hinweis = [&](bool n) {
            return n ? gast + " · Zahldatum nachgetragen, dem Anreisetag zugeordnet" : gast;
        };
        const auto zeile = [&](std::string datum, std::string typ, std::string kategorie,
                               double betrag, std::string text) {
            Eintrag z;
            z.datum = std::move(datum);
            z.typ = std::move(typ);
            z.kategorie = std::move(kategorie);
            z.betrag = betrag;
            z.house_id = b["house_id"].as_int();
            z.haus = b["haus"].str();
            z.text = std::move(text);
            z.zahlweg = e.zw_buchung;
            z.bid = bid;
            z.automatisch = true;
            out.push_back(std::move(z));
        };

        for (const char* art : {"anzahlung", "rest"}) {
            const bool anz = std::string_view(art) == "anzahlung";
            const std::string name = anz ? (nk ? "Nebenkosten-Vorauszahlung" : "Anzahlung")
                                         : (nk ? "Miete" : "Restzahlung");
            const std::vector<Teilzahlung>& tl = teile(bid, art);
            if (!tl.empty()) {
                for (const Teilzahlung& t : tl) {
                    const auto [d, verschoben] = wann(b, t.datum);
                    if (im_zeitraum(d, von, bis))
                        zeile(d, "einnahme", name, text::round_half_even(t.betrag, 2),
                              hinweis(verschoben) + " · Teilzahlung");
                }
                continue;
            }
            const std::string bezahlt = b[anz ? "anzahlung_bezahlt" : "rest_bezahlt"].str();
            const double ziel = soll[art];
            if (bezahlt.empty() || !(ziel > 0)) continue;
            const auto [d, verschoben] = wann(b, bezahlt);
            if (im_zeitraum(d, von, bis))
                zeile(d, "einnahme", name, text::round_half_even(ziel, 2), hinweis(verschoben));
        }

        if (im_zeitraum(nk_dt, von, bis) && !b["strom_ende"].is_null()) {
            const std::optional<double> summe = nk_summe(b);
            if (!summe) continue;
            const double voraus = nk ? b["anzahlung"].as_double() : 0.0;
            const double diff = text::round_half_even(*summe - voraus, 2);
            if (std::abs(diff) >= 0.005) {
                const bool nach = diff > 0;
                zeile(nk_dt, nach ? "einnahme" : "ausgabe",
                      nach ? "Nachzahlung Nebenkosten" : "Erstattung Nebenkosten", std::abs(diff),
                      k.nk_nach ? gast + " · nachgetragen, dem Abreisetag zugeordnet" : gast);
            }
        }
    }
    return out;
}

}  // namespace

std::vector<Eintrag> buchungs_zahlungen(const std::string& von, const std::string& bis,
                                        std::optional<long long> haus) {
    return zeilen_lesen(von, bis, haus, nullptr);
}

std::vector<Eintrag> buchungs_zahlungen_fuer(const std::vector<long long>& ids,
                                             const std::string& von, const std::string& bis,
                                             std::optional<long long> haus) {
    if (ids.empty()) return {};
    return zeilen_lesen(von, bis, haus, &ids);
}

}  // namespace kassenbuch
