#pragma once
// House photos: one JPEG per house in the watermark folder, its faded copy for letters and
// the document page, and the preset pictures copied once at start-up.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lib/db/sqlite.hpp"
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace dokumente {

// "wasserzeichen" in the data folder; in the program's "static" folder when the data
// folder is the program folder.
std::filesystem::path wz_dir();

// The picture of house `hid` when the file exists (0: none).
std::optional<std::filesystem::path> wasserzeichen_datei(int64_t hid);

// Stores an uploaded photo as the picture of house `hid`: upright, RGB, at most
// 1600 × 1600, JPEG quality 82. Throws before writing when the data is no readable image;
// the earlier picture is replaced only by a complete new file.
void wasserzeichen_speichern(int64_t hid, std::string_view datei);

// The faded copy as JPEG bytes; nothing when the house has no picture or anything fails.
// `staerke`: the text of the strength setting (nothing: read now).
std::optional<std::string> wasserzeichen_blass(int64_t hid,
                                               std::optional<std::string> staerke = std::nullopt);
// The blend factor a strength text gives: 15 % for empty, unreadable or 0, within 3..60 %.
double blendfaktor(std::string_view staerke);

// Copies each preset picture not yet handled to its house when that house has none; on the
// start-up connection, without commit.
void wasserzeichen_vorgabe(sql::Connection& con);

// GET /wasserzeichen/<hid>.jpg
web::Response wasserzeichen_bild(web::Request& r);

}  // namespace dokumente
