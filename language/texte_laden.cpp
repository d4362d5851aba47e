#include "core/pfade.hpp"
#include "language/texte.hpp"
#include "lib/db/sqlite.hpp"

namespace i18n {

void texte_laden() {
    Overrides neu;
    auto con = sql::Connection::open(kern::DB);
    for (const sql::Row& r : con.query("SELECT sprache, schluessel, text FROM textvorlagen")) {
        const std::string& text = r["text"].text();
        if (text.find_first_not_of(" \t\n\r\f\v") == std::string::npos) continue;
        neu[r["sprache"].str()][r["schluessel"].str()] = text;
    }
    overrides_setzen(std::move(neu));
}

}  // namespace i18n
