// Standing orders become ordinary rows, one per month, up to the month asked for.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>

#include "cashbook/kassenbuch.hpp"
#include "core/datenstand.hpp"
#include "core/transaktion.hpp"
#include "lib/text/date.hpp"

namespace kassenbuch {

namespace {

// Two runs at once would both find a month empty and fill it twice.
std::mutex lauf;

int zahl(const std::string& s, size_t von, size_t n) {
    int x = 0;
    for (size_t i = von; i < std::min(s.size(), von + n); ++i) x = x * 10 + (s[i] - '0');
    return x;
}

}  // namespace

namespace {

// One run over every active standing order on `con` (the thread's own reading connection when
// none); without `con` it only counts the missing months.
int lauf_ueber(sql::Connection* con, const std::string& bis_monat) {
    const auto abfrage = [&](std::string_view sql) { return con ? con->query(sql) : kern::q(sql); };
    const auto dauer = abfrage("SELECT * FROM kasse_dauer WHERE aktiv=1");
    if (dauer.empty()) return 0;
    std::set<std::pair<long long, std::string>> belegt;
    for (const sql::Row& r :
         abfrage("SELECT dauer_id, substr(datum,1,7) FROM kasse WHERE dauer_id IS NOT NULL"))
        belegt.emplace(r[size_t{0}].as_int(), r[1].str());
    int n = 0;
    for (const sql::Row& d : dauer) {
        const long long did = d["id"].as_int();
        const std::string ab = d["ab"].str();
        if (!monat_ok(ab)) continue;
        const std::string bis = d["bis"].str();
        const std::string ende = bis.empty() ? bis_monat : std::min(bis_monat, bis);
        const long long tag = d["tag"].as_int();
        for (std::string m = ab; m <= ende && m.size() == 7; m = naechster(m)) {
            if (belegt.count({did, m})) continue;
            ++n;
            if (!con) continue;
            const int j = zahl(m, 0, 4), mo = zahl(m, 5, 2);
            const long long t =
                std::clamp<long long>(tag == 0 ? 1 : tag, 1, text::days_in_month(j, mo));
            char datum[16];
            std::snprintf(datum, sizeof datum, "%s-%02lld", m.c_str(), t);
            con->execute(
                "INSERT INTO kasse(datum,typ,kategorie,betrag,house_id,zahlweg,text,dauer_id)"
                " VALUES(?,?,?,?,?,?,?,?)",
                {datum, d["typ"], d["kategorie"], d["betrag"], d["house_id"], d["zahlweg"],
                 d["text"], did});
            belegt.emplace(did, m);
        }
    }
    return n;
}

}  // namespace

int dauer_eintragen(const std::string& bis_monat) {
    const std::lock_guard<std::mutex> sperre(lauf);
    // The month up to which every order was found entered, and the state of the database
    // then: the views ask again and again, and the check reads every entered month.
    static uint64_t geprueft_stand = 0;
    static std::string geprueft_bis;
    const bool merken = !kern::gebunden();
    const uint64_t stand = merken ? kern::datenstand() : 0;
    if (merken && stand == geprueft_stand && bis_monat <= geprueft_bis) return 0;
    // most views find every month filled: no write lock for them
    if (lauf_ueber(nullptr, bis_monat) == 0) {
        if (merken) {
            if (stand != geprueft_stand) geprueft_bis.clear();
            geprueft_stand = stand;
            geprueft_bis = std::max(geprueft_bis, bis_monat);
        }
        return 0;
    }
    return kern::transaktion([&](sql::Connection& con) { return lauf_ueber(&con, bis_monat); });
}

}  // namespace kassenbuch
