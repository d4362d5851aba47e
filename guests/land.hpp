#pragma once
// Country and document language of imported guests, inferred from country names,
// dialling codes, e-mail domains and names.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gaeste_import {

// Country alias (lower case) to the German country name.
extern const std::vector<std::pair<std::string_view, std::string_view>> LAENDER;
// Dialling codes in the order they are tried (a longer code before one it begins with).
extern const std::vector<std::pair<std::string_view, std::string_view>> VORWAHLEN;
// Country to document language.
extern const std::vector<std::pair<std::string_view, std::string_view>> LAND_SPRACHE;
extern const std::vector<std::string_view> NL_NAMENSTEILE;

std::optional<std::string> land_aus_text(std::string_view text);
// tel_international as telefon_norm gives it ("+" and digits).
std::optional<std::string> land_aus_vorwahl(std::string_view tel_international);
std::optional<std::string> land_aus_email(std::string_view email);
// "nl" or "de".
std::string sprache_aus_name(std::string_view name);
// The entry of LAND_SPRACHE, or nothing.
std::optional<std::string> sprache_des_landes(std::string_view land);

}  // namespace gaeste_import
