// The start-up migration: an installation that already holds data counts as set up, and
// the VAT display and the portal name get their first values.
#include <map>

#include "core/einstellungen.hpp"
#include "language/parse.hpp"
#include "lib/text/date.hpp"
#include "setup/einrichtung.hpp"

namespace einrichtung {

namespace {

std::string platzhalter_name() {
    for (const auto& [k, v] : kern::DEFAULT_SETTINGS)
        if (k == "vermieter_name") return v;
    return "";
}

int64_t anzahl(sql::Connection& con, std::string_view sql) {
    return con.query_one(sql)->operator[](0).as_int();
}

}  // namespace

void migrieren(sql::Connection& con) {
    std::map<std::string, std::string, std::less<>> s;
    for (const sql::Row& r : con.query("SELECT key, value FROM settings"))
        s[r[0].str()] = r[1].str();
    const auto wert = [&](std::string_view k) -> std::string {
        const auto it = s.find(k);
        return it == s.end() ? "" : it->second;
    };

    bool frisch_markiert = false;
    if (wert("einrichtung_fertig").empty()) {
        const bool hat_daten = anzahl(con, "SELECT COUNT(*) FROM bookings") > 0;
        const std::string platzhalter = platzhalter_name();
        const std::string name = wert("vermieter_name");
        const bool eigener_name = (name.empty() ? platzhalter : name) != platzhalter;
        if (hat_daten || eigener_name) {
            con.execute("INSERT OR REPLACE INTO settings(key,value) VALUES('einrichtung_fertig',?)",
                        {text::today().iso() + " (bestehend)"});
            con.commit();
            frisch_markiert = true;
        }
    }

    if (!s.count("mwst_ausweisen")) {
        bool ein_satz = false;
        for (const char* k : {"mwst_uebernachtung", "mwst_strom", "mwst_wasser"}) {
            const std::string t = wert(k).empty() ? "0" : wert(k);
            double satz = 0;
            try {
                satz = i18n::fnum(t, 0.0);
            } catch (...) {
                satz = 0;
            }
            if (satz != 0) ein_satz = true;
        }
        // Marked a moment ago counts as existing too: its papers showed no VAT before.
        const bool bestehend = !wert("einrichtung_fertig").empty() || frisch_markiert;
        const std::string uebernachtung =
            wert("mwst_uebernachtung").empty() ? "0" : wert("mwst_uebernachtung");
        con.script("BEGIN");
        con.execute("INSERT OR REPLACE INTO settings(key,value) VALUES('mwst_ausweisen',?)",
                    {ein_satz || !bestehend ? "1" : ""});
        con.execute("INSERT OR REPLACE INTO settings(key,value) VALUES('mwst_sonstige',?)",
                    {bestehend ? uebernachtung : std::string("19")});
        con.commit();
    }

    if (!s.count("portal_name")) {
        bool nutzt_micazu =
            anzahl(con, "SELECT COUNT(*) FROM bookings WHERE micazu_uid IS NOT NULL") > 0;
        if (!nutzt_micazu)
            nutzt_micazu =
                anzahl(con, "SELECT COUNT(*) FROM houses WHERE ical_import_url LIKE '%micazu%'") >
                0;
        con.execute("INSERT OR REPLACE INTO settings(key,value) VALUES('portal_name',?)",
                    {nutzt_micazu ? "Micazu" : ""});
        con.commit();
    }
}

}  // namespace einrichtung
