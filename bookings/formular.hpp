#pragma once
// The booking form: a new stay or a stored one, shown (GET) and saved (POST).
#include <optional>
#include <string>
#include <string_view>

#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace buchungen {

// GET, POST /buchung/neu and /buchung/<bid>/bearbeiten.
web::Response buchung_neu(web::Request& r);

// Field rules of a save, for what the form posts.
// Flight number: trimmed, upper case, white space runs as one blank, at most 20 characters.
std::string flug_feld(std::string_view v);
// Time: the first five characters when the text begins with h:mm or hh:mm, else empty.
std::string zeit_feld(std::string_view v);
// A whole number as typed (sign, digits, blanks around); nothing otherwise.
std::optional<long long> ganzzahl(std::string_view v);
// The most adults, and the most children, a stay records; a larger count is taken as this.
inline constexpr long long max_gaeste = 30;

}  // namespace buchungen
