#pragma once
// The four document kinds, their numbers, and the one way a document is issued or its
// snapshot rewritten.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "lib/db/sqlite.hpp"

namespace dokumente {

// True for "angebot", "rechnung", "nebenkosten", "gesamt".
bool ist_art(std::string_view art);
// "A", "R", "N" or "G".
std::string praefix(std::string_view art);

// The next number of a kind in `jahr`, read on `con`: prefix, year and a sequence of at
// least three digits, 1 + the larger of the documents of that kind dated in the year and
// the highest sequence already used under "<prefix>-<year>-".
std::string naechste_nummer(sql::Connection& con, std::string_view art, int jahr);

// Issues a document of booking `bid` dated today with snapshot `x`: number and insert in one
// write transaction, so two requests never draw the same number. Gives the new id.
int64_t dokument_ausstellen(int64_t bid, std::string_view art, const nlohmann::ordered_json& x);

// Rewrites the newest document of the kind with `x` (number, date and send log stay), or
// issues the first one when there is none or `neu`. Gives the document's row as stored.
sql::Row dokument_schreiben(int64_t bid, std::string_view art, const nlohmann::ordered_json& x,
                            bool neu = false);

}  // namespace dokumente
