/*
 * Switches a guest to another language and rebuilds the affected document snapshots in place, so
 * the document rows keep their ids. sprache_uebernehmen does the writing and returns a count,
 * which callers pass to sprache_meldung for the notice.
 */
#include "documents/sprache.hpp"

#include <fmt/format.h>

#include <string>

#include "core/datenbank.hpp"
#include "core/flash.hpp"
#include "documents/schnappschuss.hpp"
#include "language/texte.hpp"
#include "lib/text/date.hpp"

namespace dokumente {

namespace {

// Linear search; the first match wins, and `sonst` is returned for an unknown code.
std::string aus_tabelle(const std::vector<std::pair<std::string, std::string>>& t,
                        std::string_view code, std::string_view sonst) {
    for (const auto& [k, v] : t)
        if (k == code) return v;
    return std::string(sonst);
}

}  // namespace

int sprache_uebernehmen(int64_t gid, std::string_view lang, std::optional<int64_t> bid) {
    const std::string l = i18n::norm(lang);
    kern::ex("UPDATE guests SET sprache=? WHERE id=?", {l, gid});
    const std::string heute = text::today().iso();
    int anzahl = 0;
    // Covers stays ending today or later, plus the named booking even if it is over. A missing or
    // zero `bid` becomes -1 so that the OR part matches no ordinary id.
    for (const sql::Row& b :
         kern::q("SELECT * FROM bookings WHERE guest_id=? AND (abreise>=? OR id=?)",
                 {gid, heute, bid && *bid ? *bid : int64_t{-1}})) {
        for (const sql::Row& d : kern::q("SELECT * FROM documents WHERE booking_id=?", {b["id"]})) {
            // Skipping these keeps their frozen figures; a rebuild would also take in current
            // prices and guest data.
            if (gespeicherte_sprache(d) == l) continue;
            const auto x = dokument_daten(b, d["art"].str(), l);
            if (!x) continue;  // a statement without meter readings keeps its language
            kern::ex("UPDATE documents SET daten=? WHERE id=?", {als_text(*x), d["id"]});
            ++anzahl;
        }
    }
    return anzahl;
}

void sprache_meldung(std::string_view lang, int anzahl) {
    std::string m =
        fmt::format("Sprache auf {} {} umgestellt", aus_tabelle(i18n::flaggen(), lang, ""),
                    aus_tabelle(i18n::sprachen_namen(), lang, lang));
    if (anzahl != 0)
        m += fmt::format(" – {} Dokument{} in der neuen Sprache neu erstellt (Nummern unverändert)",
                         anzahl, anzahl != 1 ? "e" : "");
    m += ".";
    kern::flash(m, "ok");
}

}  // namespace dokumente
