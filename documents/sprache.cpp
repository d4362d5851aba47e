#include "documents/sprache.hpp"

#include <fmt/format.h>

#include <string>

#include "core/datenbank.hpp"
#include "core/kern.hpp"
#include "language/texte.hpp"

namespace dokumente {

namespace {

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
    (void)bid;
    // Re-creating the snapshots of the current documents in the new language belongs to
    // the document snapshots; until they exist no document changes.
    return 0;
}

void _sprache_meldung(std::string_view lang, int anzahl) {
    std::string m =
        fmt::format("Sprache auf {} {} umgestellt", aus_tabelle(i18n::flaggen(), lang, ""),
                    aus_tabelle(i18n::sprachen_namen(), lang, lang));
    if (anzahl != 0)
        m += fmt::format(" – {} Dokument{} in der neuen Sprache neu erstellt (Nummern unverändert)",
                         anzahl, anzahl != 1 ? "e" : "");
    m += ".";
    kern::A.flash(m, "ok");
}

}  // namespace dokumente
