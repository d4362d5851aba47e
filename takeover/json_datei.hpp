#pragma once
// The prepared takeover files: JSON read strictly, and the value rules they share.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace uebernahme {

using Json = nlohmann::ordered_json;

// The file as JSON. A byte-order mark, a syntax error or a number too large for a double
// throws Fehler naming only the file and the byte offset: the message must not quote the
// content (it may hold a password).
Json json_lesen(const std::filesystem::path& datei);

// Present and not null, false, 0, "", [] or {}.
bool gesetzt(const Json& j);
// The member `name` of object `o` when gesetzt, else null.
const Json& feld(const Json& o, const char* name);

// The plain text form: a text unchanged, a whole number in decimal digits, a fraction in
// its shortest form; true, false, null, lists and objects as compact JSON.
std::string klartext(const Json& j);

// The member `name` of record `o`; throws Fehler naming the record when it is missing.
const Json& pflicht(const Json& o, const char* name, const std::string& wo);

// The whole-number part of a person count `p` of record `wo`; a value that is no number or
// lies outside 0 to PERSONEN_MAX throws Fehler, so nothing is ever stored wrapped or as text.
inline constexpr int64_t PERSONEN_MAX = 999;
int64_t personenzahl(const Json& p, const std::string& wo);

}  // namespace uebernahme
