#pragma once
// The guests that match a typed text, for choosing a guest without listing them all.
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace gaeste {

// Up to this many guests make a choice that lists them all; beyond, the choice is typed.
constexpr long long AUSWAHL_GANZ = 100;

// GET /gaeste/auswahl?q=: {"gaeste": [{"id", "text"}], "mehr": true when more matched}, by
// name; nothing for an empty text.
web::Response gaeste_auswahl(web::Request& r);

}  // namespace gaeste
