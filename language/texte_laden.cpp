#include "core/datenbank.hpp"
#include "language/texte.hpp"
#include "lib/text/unicode.hpp"

namespace i18n {

void texte_laden() {
    Overrides neu;
    try {
        for (const sql::Row& r : kern::q("SELECT * FROM textvorlagen")) {
            const std::string text = r["text"].str();
            if (text::strip(text).empty()) continue;
            neu[r["sprache"].str()][r["schluessel"].str()] = text;
        }
    } catch (...) {
        // a failed read leaves no user text in force: the built-in texts apply
        overrides_setzen({});
        throw;
    }
    overrides_setzen(std::move(neu));
}

}  // namespace i18n
