// Standing orders become ordinary rows, one per month, up to the month asked for.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>

#include "cashbook/kassenbuch.hpp"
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

int dauer_eintragen(const std::string& bis_monat) {
    const std::lock_guard<std::mutex> sperre(lauf);
    return kern::transaktion([&](sql::Connection& con) {
        const auto dauer = con.query("SELECT * FROM kasse_dauer WHERE aktiv=1");
        if (dauer.empty()) return 0;
        std::set<std::pair<long long, std::string>> belegt;
        con.each(
            "SELECT dauer_id, substr(datum,1,7) FROM kasse WHERE dauer_id IS NOT NULL", {},
            [&](const sql::Cursor& c) { belegt.emplace(c.integer(0), std::string(c.text(1))); });
        int n = 0;
        for (const sql::Row& d : dauer) {
            const long long did = d["id"].as_int();
            const std::string ab = d["ab"].str();
            if (!_monat_ok(ab)) continue;
            const std::string bis = d["bis"].str();
            const std::string ende = bis.empty() ? bis_monat : std::min(bis_monat, bis);
            const long long tag = d["tag"].as_int();
            for (std::string m = ab; m <= ende && m.size() == 7; m = _naechster(m)) {
                if (belegt.count({did, m})) continue;
                const int j = zahl(m, 0, 4), mo = zahl(m, 5, 2);
                const long long t =
                    std::clamp<long long>(tag == 0 ? 1 : tag, 1, text::days_in_month(j, mo));
                char datum[16];
                std::snprintf(datum, sizeof datum, "%s-%02lld", m.c_str(), t);
                con.execute(
                    "INSERT INTO kasse(datum,typ,kategorie,betrag,house_id,zahlweg,text,dauer_id)"
                    " VALUES(?,?,?,?,?,?,?,?)",
                    {datum, d["typ"], d["kategorie"], d["betrag"], d["house_id"], d["zahlweg"],
                     d["text"], did});
                belegt.emplace(did, m);
                ++n;
            }
        }
        return n;
    });
}

}  // namespace kassenbuch
