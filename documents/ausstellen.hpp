#pragma once
// The four document kinds, their numbers, and the one way a document is issued or its
// snapshot rewritten.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "lib/db/sqlite.hpp"

namespace dokumente {

// True for "angebot", "rechnung", "nebenkosten", "gesamt".
bool ist_art(std::string_view art);
// "A", "R", "N" or "G".
std::string praefix(std::string_view art);

// Issues a document of booking `bid` dated today with snapshot `x`: number and insert in one
// write transaction, so two requests never draw the same number. Gives the new id.
int64_t dokument_ausstellen(int64_t bid, std::string_view art, const nlohmann::ordered_json& x);

// Rewrites the newest document of the kind with `x` (number, date and send log stay), or
// issues the first one when there is none or `neu`. Gives the document's row as stored.
sql::Row dokument_schreiben(int64_t bid, std::string_view art, const nlohmann::ordered_json& x,
                            bool neu = false);

}  // namespace dokumente
