#pragma once
// The frozen content of a document: figures, guest, house, stay and language, built from
// the stored data only (no clock), so two builds of unchanged data are the same.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "lib/db/sqlite.hpp"

namespace dokumente {

using json = nlohmann::ordered_json;

// The snapshot of kind `art` ("angebot", "rechnung", "nebenkosten", "gesamt") of booking
// row `b` in language `lang` (already normalised). Nothing for a utility statement while
// neither meter has both readings. A missing guest or house throws Fehler.
std::optional<json> dokument_daten(const sql::Row& b, std::string_view art, std::string_view lang);

// The stored text of a snapshot: keys in order, non-ASCII as \u escapes, no indentation.
std::string als_text(const json& x);

// The language a stored snapshot is in: its `sprache`, normalised; "de" when absent or
// unreadable.
std::string sprache_von(const json& x);

// The stored snapshot of document row `d` when it is one: a JSON object with its price lines
// and totals. An empty text, `{}` or any other value (edited by hand, left by an older
// version) gives nothing: the document has to be refreshed before it can be shown or sent.
std::optional<json> gespeicherte_daten(const sql::Row& d);
// The language of the stored snapshot of `d`; "de" when the snapshot is unreadable.
std::string gespeicherte_sprache(const sql::Row& d);

}  // namespace dokumente
