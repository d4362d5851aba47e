/*
 * Reads part payments, either for one booking row by row or for all bookings as sums. Both
 * single-booking readers share one query and one grouping step and differ only in the connection
 * used; `to_json` turns their result into JSON. For all bookings the database does the grouping
 * and no single rows are loaded.
 */
#include "payments/teilzahlungen.hpp"

#include <nlohmann/json.hpp>

#include "core/datenbank.hpp"
#include "lib/text/round.hpp"

namespace zahlungen {

namespace {

Teilzahlungen zusammenfassen(const std::vector<sql::Row>& zeilen) {
    Teilzahlungen t{{"anzahlung", {}}, {"rest", {}}};
    for (const auto& r : zeilen) {
        // An `art` beyond the two seeded keys gets an entry of its own, so its rows are kept too.
        Teilposten& p = t[r["art"].str()];
        p.liste.push_back(r);
        // Rounding at each step keeps binary errors from piling up: 0.1 + 0.2 is stored as 0.3.
        p.summe = text::round_half_even(p.summe + r["betrag"].as_double(), 2);
        p.letzte = r["datum"].str();
    }
    return t;
}

constexpr const char* ZEILEN = "SELECT * FROM teilzahlungen WHERE booking_id=? ORDER BY datum, id";

}  // namespace

nlohmann::ordered_json to_json(const Teilzahlungen& t) {
    auto j = nlohmann::ordered_json::object();
    for (const auto& [art, p] : t) {
        auto liste = nlohmann::ordered_json::array();
        for (const auto& r : p.liste) liste.push_back(r.to_json());
        j[art] = {{"liste", std::move(liste)},
                  {"summe", p.summe},
                  {"letzte", p.letzte ? nlohmann::ordered_json(*p.letzte) : nullptr}};
    }
    return j;
}

Teilzahlungen teilzahlungen_von(long long bid) {
    return zusammenfassen(kern::q(ZEILEN, {bid}));
}

Teilzahlungen teilzahlungen_von(sql::Connection& con, long long bid) {
    return zusammenfassen(con.query(ZEILEN, {bid}));
}

AlleTeilzahlungen alle_teilzahlungen() {
    AlleTeilzahlungen a;
    for (const auto& r : kern::q("SELECT booking_id, art, SUM(betrag) s, MAX(datum) d "
                                 "FROM teilzahlungen GROUP BY booking_id, art"))
        a[r["booking_id"].as_int()][r["art"].str()] = {text::round_half_even(r["s"].as_double(), 2),
                                                       r["d"].str()};
    return a;
}

}  // namespace zahlungen
