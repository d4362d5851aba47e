#pragma once
#include <filesystem>

// The three paths every file location derives from; fixed at start-up.
namespace kern {

// Program folder (holds templates/, static/, sprachen/).
extern std::filesystem::path BASE;
// Database file: TAVELUND_DB, else "buchungen.db" in BASE.
extern std::filesystem::path DB;
// Absolute folder that holds DB.
extern std::filesystem::path DATEN_DIR;

// The program folder for an executable at `exe`: its own folder when templates/ lies
// beside it, else the folder above it (running from build/ in the checkout).
std::filesystem::path programmordner_fuer(const std::filesystem::path& exe);
// Sets BASE from the running executable (or from `base` when given), then DB and DATEN_DIR
// from the environment.
void pfade_bestimmen(const std::filesystem::path& base = {});

}  // namespace kern
