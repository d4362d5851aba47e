#pragma once
// Where the data lives: the per-user pointer to the data folder, the in-use marker that warns
// before a second PC opens the same data, and the copy of the data into a new folder.
#include <filesystem>
#include <string>

namespace datenort {

// Full path of the pointer file "datenordner.txt" (below LOCALAPPDATA, APPDATA or home).
std::filesystem::path konfig();
// The data folder to use at start: the one the pointer names when it exists, else `standard`
// (created when missing).
std::string ordner(const std::filesystem::path& standard);
// Stores a new choice for the next start; empty means the default folder. Throws.
void ordner_setzen(const std::string& pfad);

// Message box with the caption "Merinta". A question (Yes/No, default No) that cannot be shown
// counts as No unless TAVELUND_ANTWORT ("ja"/"nein") answers it for unattended runs.
bool meldung(const std::string& text, bool jaNein = false);

inline constexpr const char* SPERRE = "merinta_in_benutzung.json";

// Takes the in-use marker of `ordner_` and starts its refresh; false when the user declined
// to open data that another PC has open.
bool sperre_holen(const std::filesystem::path& ordner_);
// Stops the refresh and removes the marker when it names this PC. Never fails.
void sperre_freigeben(const std::filesystem::path& ordner_);
// The PC's host name.
std::string rechnername();

// Copies the open database (online backup) and the side folders into `ziel_ordner`.
// Throws std::filesystem::filesystem_error or sql::Error.
void daten_kopieren(const std::filesystem::path& quelle_db,
                    const std::filesystem::path& ziel_ordner);

}  // namespace datenort
