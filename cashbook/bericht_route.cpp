// GET /kasse/bericht.pdf: the period and house from the query, then the document.
#include <algorithm>
#include <cstdio>

#include "cashbook/bericht.hpp"
#include "cashbook/kassenbuch.hpp"
#include "cashbook/routen.hpp"
#include "core/datenbank.hpp"
#include "lib/text/date.hpp"
#include "lib/text/regex.hpp"

namespace kassenbuch {

namespace {

// Joins title and house with an underscore, turns each run of non-word characters into one
// underscore and trims those at the ends: "Kassenbuch 2024" and "Haus Nr. 5" give
// "Kassenbuch_2024_Haus_Nr_5.pdf".
std::string dateiname(const std::string& titel, const std::optional<std::string>& haus) {
    static const text::Regex fremd("\\W+");
    std::string n = fremd.sub(haus ? titel + "_" + *haus : titel, "_");
    const size_t a = n.find_first_not_of('_');
    // With nothing but underscores left, substr would throw on npos, so the name becomes just
    // ".pdf".
    n = a == std::string::npos ? "" : n.substr(a, n.find_last_not_of('_') - a + 1);
    return n + ".pdf";
}

}  // namespace

web::Response kasse_pdf(web::Request& r) {
    const text::Date heute = text::today();
    const std::string jetzt = heute.iso().substr(0, 7);
    const std::optional<long long> haus = haus_param(r);
    const std::optional<long long> jahr_wert = ziffern_id(r.args.get("jahr"));

    std::string titel;
    Periode d;
    std::optional<std::vector<Monatszeile>> monate;
    // A year in the query wins over a month.
    if (jahr_wert) {
        // outside the years the cash book can form, the current year
        const int jahr =
            *jahr_wert >= 1000 && *jahr_wert <= 9998 ? static_cast<int>(*jahr_wert) : heute.y;
        // "YYYY-MM" sorts as text, so min stops at the current month: in 2025-03, the year 2025
        // gives "2025-03", and no standing order is entered ahead. This must precede the reading
        // below, which picks up the rows it inserts.
        dauer_eintragen(std::min(std::to_string(jahr) + "-12", jetzt));
        titel = "Kassenbuch " + std::to_string(jahr);
        Jahr j = jahr_eintraege(jahr, haus);
        monate.emplace();
        for (size_t i = 0; i < 12; ++i)
            monate->push_back(
                {MONATE[i], j.monate[i].summe_ein, j.monate[i].summe_aus, j.monate[i].ergebnis});
        d = std::move(j.ganz);
    } else {
        const std::string wunsch = r.args.get("monat");
        // An unusable month falls back to the current one.
        const std::string m = monat_darstellbar(wunsch) ? wunsch : jetzt;
        dauer_eintragen(std::min(m, jetzt));
        titel = "Kassenbuch " + monat_text(m);
        const auto [von, bis] = monat_grenzen(m);
        d = eintraege(von, bis, haus);
    }
    std::optional<std::string> haus_name;
    // House 0 filters nothing, just like no house, so no name is looked up.
    if (haus && *haus != 0)
        if (const auto row = kern::q1("SELECT name FROM houses WHERE id=?", {*haus}))
            haus_name = (*row)["name"].str();
    const std::string pdf =
        bericht_pdf(titel, haus_name.value_or("Alle Häuser"), d, kern::get_settings(), monate);
    // Gets the optional name, not the "Alle Häuser" fallback, so a report over all houses is named
    // by its title alone.
    return web::bytes(pdf, "application/pdf", dateiname(titel, haus_name),
                      r.args.get("download") == "1");
}

}  // namespace kassenbuch
