#pragma once
// What the booking form's script needs besides the booking: settings for the live price
// preview and the due-date hints, season prices of every house, suggestion texts, and the
// price positions to show.
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "lib/db/sqlite.hpp"
#include "lib/web/multidict.hpp"

namespace buchungen {

// The longest stay the form takes from the settings, ten thousand years of nights: a longer
// length leads past every calendar date and counts as unreadable.
inline constexpr long long MAX_NAECHTE = 3'652'425;

// The fourteen entries merged into every render of the booking form. With a posted form the
// positions are its rows; otherwise `positionen` (stored rows), or none.
nlohmann::ordered_json form_extras(const web::MultiDict* f = nullptr,
                                   const std::vector<sql::Row>* positionen = nullptr);

}  // namespace buchungen
