#pragma once
// One search rule for guests, bookings and documents: a query becomes words, and a
// record matches when every word occurs among its fields (blind to case, accents and
// the two spellings of the German umlauts; long numbers also match by their digits).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/db/sqlite.hpp"

namespace gaeste {

using Woerter = std::vector<std::string>;
using Felder = std::vector<sql::Value>;

// Search normal form: case folding, ß/ä/ö/ü spelled out, compatibility decomposition,
// combining marks dropped. NULL, "" and the number zero give "".
std::string such_norm(const sql::Value& t);
std::string such_norm(std::string_view t);
inline std::string such_norm(const std::string& t) {
    return such_norm(std::string_view(t));
}
inline std::string such_norm(const char* t) {
    return such_norm(std::string_view(t));
}

// Words and "quoted phrases" of a query, each in normal form; blank phrases are dropped.
Woerter such_woerter(std::string_view term);

// The word and, when it holds "ae", "oe" or "ue", its short spelling ("a", "o", "u").
std::vector<std::string> such_varianten(std::string_view w);

// True when every word occurs in the fields; an empty word list matches everything.
bool such_treffer(const Woerter& woerter, std::span<const sql::Value> felder);

// The twelve search fields of a booking row (with `gast`, `haus`, maybe `email`/`telefon`).
Felder buchung_such_text(const sql::Row& b);

}  // namespace gaeste
