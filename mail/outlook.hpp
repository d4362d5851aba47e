#pragma once
// Drafts for the desktop mail client: the mail is written as an unsent ".eml" message
// ("X-Unsent: 1") into a folder of the temporary folder and handed to the mail client. On
// this platform there is no Outlook registration: the draft opens with the desktop's handler
// for the file (xdg-open), which shows it in the user's mail program.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace outlook {

// (file name, bytes), each an application/pdf attachment.
using Anhang = std::pair<std::string, std::string>;

// The draft folder "Tavelund_Outlook" in the temporary folder, fixed at first use.
const std::filesystem::path& ORDNER();

// Seconds the opener is given to report a failure; one still running then counts as started.
inline double OEFFNER_WARTEN_SEK = 5.0;

// Writes and opens one draft; "eml". A failure of the file system or of the opener throws
// Fehler "Outlook konnte nicht geöffnet werden: " + its description (the draft stays); a
// header with a line break throws std::invalid_argument before anything is written.
std::string oeffnen(std::string_view an, std::string_view betreff, std::string_view text,
                    const std::vector<Anhang>& anhaenge, std::string_view absender);

// The registered mail client; none here (no registry).
std::optional<std::filesystem::path> outlook_exe();

}  // namespace outlook
