#pragma once
// Matching imported guest records against the register, the preview file that carries
// them from the upload to the takeover, and the takeover itself.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "guests/import_gaeste.hpp"
#include "lib/db/sqlite.hpp"

namespace gaeste_import {

// Sets bestand_id, aktion and ergaenzt of every record against the register as it stands
// (one query, never writes); gives the same list back. With `con`, the register as that
// connection sees it.
std::vector<ImportGast>& import_abgleich(std::vector<ImportGast>& gaeste);
std::vector<ImportGast>& import_abgleich(std::vector<ImportGast>& gaeste, sql::Connection& con);

// The preview file's content: one JSON array on one line, ", " and ": " as separators,
// characters beyond ASCII as themselves.
std::string vorschau_text(const std::vector<ImportGast>& gaeste);
// Hex SHA-256 of the preview bytes: names the list a preview page shows.
std::string vorschau_id(std::string_view text);

struct Uebernahme {
    int neu = 0;
    int ergaenzt = 0;
};

// Matches the records again and writes the chosen ones on `con`, whose open write
// transaction the caller commits. `auswahl` holds the chosen positions as decimal text;
// `sprache_fuer(p)` the language chosen for position p (empty: the record's own).
Uebernahme uebernehmen(sql::Connection& con, std::vector<ImportGast> gaeste,
                       const std::set<std::string>& auswahl,
                       const std::function<std::string(size_t)>& sprache_fuer);

}  // namespace gaeste_import
