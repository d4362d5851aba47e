#pragma once
// Where the calendar files go: the data folder, a cloud file-sync folder on this PC, or a
// folder of the landlord's choice; what the settings page tells about the choice; and the
// share links that a channel manager reads the files from.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/einstellungen.hpp"

namespace kalender_freigabe {

// Service key and label, in the order of the settings page.
extern const std::vector<std::pair<std::string, std::string>> DIENSTE;
// Sub-folder that receives the calendar files inside a cloud folder.
extern const char* const UNTERORDNER;

// "dropbox", "onedrive", "gdrive" in this order, each with the client's folder when found.
using CloudOrdner = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Looks for the three clients afresh on every call.
CloudOrdner cloud_ordner();
// Key of the first cloud folder that is `base` or holds it; `cloud` is looked up when absent.
std::optional<std::string> programm_liegt_in(const std::string& base,
                                             const std::optional<CloudOrdner>& cloud = {});
// (calendar folder, service in effect) for the settings and the folder holding "kalender".
// Neither creates nor checks the folder.
std::pair<std::string, std::string> ziel(const kern::Einstellungen& s, const std::string& base);
// How to get a public link of a calendar file in that place; "" for an unknown key.
std::string anleitung(std::string_view dienst);

// A share link of Dropbox, Google Drive or OneDrive as the link that delivers the file
// itself; any other link trimmed; "" for an empty one. Converting again changes nothing.
std::string direktlink(std::optional<std::string_view> link);
// Fetches the link once: (true, "Kalender erreichbar – n Belegungen gefunden.") or
// (false, the German reason). Never throws for a failed fetch.
std::pair<bool, std::string> link_testen(std::optional<std::string_view> url);

}  // namespace kalender_freigabe
