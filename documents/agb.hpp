#pragma once
// The landlord's terms-and-privacy PDFs, one per document language in the data folder's
// "agb" folder, German standing in for a missing language.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace dokumente {

// The folder "agb" in the data folder (it need not exist).
std::filesystem::path agb_dir();

// The name a language's file is handed out under.
std::string agb_name(std::string_view lang);

// The file for `lang` (normalised; "de" as the fallback) and the name handed out for the
// file actually found; nothing when neither exists.
std::optional<std::pair<std::filesystem::path, std::string>> agb_datei(std::string_view lang);

// GET /agb/<lang>.pdf
web::Response agb_pdf(web::Request& r);

}  // namespace dokumente
