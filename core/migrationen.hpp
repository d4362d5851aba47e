#pragma once
// One-time data migrations; each runs once per database file, guarded by its marker.
#include <string>

#include "lib/db/sqlite.hpp"

namespace kern {

// All four work on the start-up connection and do not commit.
void vorgaben_aus_excel(sql::Connection& con);
void kurtaxe_umstellen(sql::Connection& con);
void kontakt_umstellen(sql::Connection& con);
void gebucht_dokumente_abgleichen(sql::Connection& con);

// The contact text as one item per line, e-mail items first.
std::string kontakt_zeilen(std::string_view wert);

}  // namespace kern
