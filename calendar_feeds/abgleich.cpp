/*
 * Pulls each house's portal calendar into the booking store and reports the outcome per house.
 * sync walks the houses in id order; sync_house fetches, parses and imports one feed, and
 * sync_text words the counters. Expected obstacles come back as the second half of the result
 * pair, while exceptions pass through sync_house and are caught in sync's loop.
 */
#include "calendar_feeds/abgleich.hpp"

#include <exception>

#include "calendar_feeds/abruf.hpp"
#include "calendar_feeds/ical_lesen.hpp"
#include "core/datenbank.hpp"
#include "core/flash.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/app.hpp"

namespace micazu {

SyncErgebnis sync_house(const sql::Row& h) {
    std::string link(text::stripped(h["ical_import_url"].str()));
    if (link.empty()) return {std::nullopt, "kein Micazu-iCal-Link hinterlegt"};
    // The scheme is 9 characters long, so substr(9) keeps host and path. Only this lower-case
    // spelling is replaced.
    if (link.starts_with("webcal://")) link = "https://" + link.substr(9);
    const platform::FetchResult antwort = ical::abrufen(link, "Tavelund-Buchung/1.0", 25);
    if (!antwort.body) return {std::nullopt, "Abruf fehlgeschlagen: " + antwort.error};
    // A web page delivered in place of the calendar would parse to zero events, and import_events
    // would then still delete the house's blocks. Stopping here leaves the stored data as it was.
    if (antwort.body->find("BEGIN:VCALENDAR") == std::string::npos)
        return {std::nullopt, "Antwort ist kein iCal-Kalender"};
    return {import_events(h, ical::parse_ical(*antwort.body)), std::nullopt};
}

std::string sync_text(const Statistik& st) {
    const std::pair<int, const char*> teile[] = {
        {st.neu, "neu übernommen"},
        {st.aktualisiert, "aktualisiert"},
        {st.verknuepft, "mit vorhandenen Buchungen verknüpft"},
        {st.storniert, "storniert (bei Micazu entfernt)"},
        {st.sperrzeiten, "Sperrzeiten"},
    };
    std::string out;
    for (const auto& [n, worte] : teile) {
        if (n == 0) continue;
        if (!out.empty()) out += ", ";
        out += std::to_string(n) + " " + worte;
    }
    return out.empty() ? "keine Änderungen" : out;
}

web::Response sync(web::Request& r) {
    for (const sql::Row& h : kern::q("SELECT * FROM houses ORDER BY id")) {
        const std::string haus = h["name"].str();
        std::string meldung;
        // Stays "err" unless sync_house returned statistics, so both failure paths need only set
        // the text.
        std::string kategorie = "err";
        // One house's failure is reported and the others are synced all the same; its
        // import has rolled back.
        try {
            const auto [stat, fehler] = sync_house(h);
            if (stat) {
                meldung = haus + ": Micazu-Abgleich – " + sync_text(*stat) + ".";
                kategorie = "ok";
            } else {
                meldung = haus + ": " + *fehler;
            }
        } catch (const std::exception& e) {
            meldung = haus + ": Micazu-Abgleich fehlgeschlagen: " + e.what();
        }
        kern::flash(meldung, kategorie);
    }
    return web::redirect(web::referrer_or(r, web::url_for("index")));
}

}  // namespace micazu
