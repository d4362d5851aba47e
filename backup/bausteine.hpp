#pragma once
// The building blocks of a backup run: database image, program files and their
// fingerprint, pruning of old backups and the protocol line.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lib/db/kopie.hpp"
#include "lib/platform/clock.hpp"

namespace sicherung {

namespace fs = std::filesystem;

// A consistent image of the live database file, taken read-only (the file is never
// created or written). Throws sql::Error.
sql::Image db_bytes(const fs::path& db_pfad);

// The program files below `base` in walk order: depth-first, a folder's files before its
// sub-folders, names in byte order. Folders named "_sicherung*", ".*", "build*",
// "node_modules*", linked folders and "belege" directly in `base` are skipped, as is every
// path in `ohne` (canonical paths: a backup's own output inside the program folder).
std::vector<fs::path> programm_dateien(const fs::path& base,
                                       const std::vector<fs::path>& ohne = {});

// 16 hex digits of SHA-256 over each program file's "/"-separated path relative to `base`,
// then its content. Throws when a listed file cannot be read.
std::string programm_stand(const fs::path& base, const std::vector<fs::path>& ohne = {});

// Removes the oldest entries (by name) beginning with `praefix` beyond `behalten`; stops
// quietly at the first file-system error.
void aufraeumen(const fs::path& ordner, std::string_view praefix, size_t behalten);

// Appends "dd.mm.YYYY HH:MM:SS  text" to "Sicherungsprotokoll.txt" in `ziel`; file-system
// errors are ignored and `ziel` is never created.
void protokoll(const fs::path& ziel, std::string_view text);

// Local time of `t` in strftime form.
std::string ortszeit(platform::TimePoint t, const char* format);

// The whole file; throws std::system_error naming it.
std::string datei_lesen(const fs::path& p);

}  // namespace sicherung
