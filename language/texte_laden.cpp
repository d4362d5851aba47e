#include "core/datenbank.hpp"
#include "language/texte.hpp"
#include "lib/text/unicode.hpp"

namespace i18n {

void texte_laden() {
    Overrides neu;
    for (const sql::Row& r : kern::q("SELECT * FROM textvorlagen")) {
        const std::string text = r["text"].str();
        if (text::strip(text).empty()) continue;
        neu[r["sprache"].str()][r["schluessel"].str()] = text;
    }
    overrides_setzen(std::move(neu));
}

}  // namespace i18n
