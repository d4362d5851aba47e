#pragma once
// Country and document language of imported guests, inferred from country names,
// dialling codes, e-mail domains and names.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gaeste_import {

std::optional<std::string> land_aus_text(std::string_view text);
// tel_international as telefon_norm gives it ("+" and digits).
std::optional<std::string> land_aus_vorwahl(std::string_view tel_international);
std::optional<std::string> land_aus_email(std::string_view email);
// "nl" or "de".
std::string sprache_aus_name(std::string_view name);
// The entry of LAND_SPRACHE, or nothing.
std::optional<std::string> sprache_des_landes(std::string_view land);

}  // namespace gaeste_import
