#pragma once
// Where the settings page finds and puts a house's picture and the terms PDFs.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "lib/web/request.hpp"

namespace einrichtung {

// The terms PDF of a document language ("AGB_<l>.pdf" in the data folder's "agb").
std::filesystem::path agb_pfad(std::string_view lang);

// Removal ticked, then a new picture: the house's picture as the settings form asks. A file
// that is no readable image leaves an "err" message and the picture as it was after removal.
void bild_aendern(int64_t hid, const web::Request& req);
// Stores the terms PDF of a language, replacing the old one as a whole.
void agb_schreiben(std::string_view lang, std::string_view inhalt);

}  // namespace einrichtung
