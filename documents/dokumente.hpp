#pragma once
// Issuing, ensuring, refreshing, deleting and showing the documents of a booking.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/db/sqlite.hpp"
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace dokumente {

// The language of a new snapshot: `wunsch` when not empty, else the guest's; normalised.
std::string sprache_fuer(const sql::Row& b, std::string_view wunsch);

// The "err" flash about missing meter readings and the way back to the booking's readings.
web::Response ohne_zaehlerstaende(int64_t bid);

// Makes sure booking `bid` has a current document of kind `art` (rewriting the newest one in
// `lang`, empty: the guest's language) and gives its row; nothing when no snapshot can be
// built. The caller has checked the booking and the kind.
std::optional<sql::Row> dokument_sicherstellen(int64_t bid, std::string_view art,
                                               std::string_view lang = "");

// Issues a new document of kind `art` for booking `bid` in `lang` (empty: the guest's language)
// and gives its id; nothing when the kind or the booking is unknown or no snapshot can be built
// (a utility statement without meter readings).
std::optional<int64_t> dokument_neu(int64_t bid, std::string_view art, std::string_view lang = "");

web::Response dokument_erstellen(web::Request& r);      // POST /buchung/<bid>/dokument/<art>
web::Response dokument(web::Request& r);                // GET /dokument/<did>
web::Response dokument_aktualisieren(web::Request& r);  // POST /dokument/<did>/aktualisieren
web::Response dokument_loeschen(web::Request& r);       // POST /dokument/<did>/loeschen

}  // namespace dokumente
