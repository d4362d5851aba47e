#pragma once
// The sync clients' folders one by one, for the module itself and its tests.
#include <optional>
#include <string>

#include "calendar_feeds/kalender_freigabe.hpp"

namespace kalender_freigabe {

std::optional<std::string> dropbox();
std::optional<std::string> onedrive();
std::optional<std::string> gdrive();

}  // namespace kalender_freigabe
