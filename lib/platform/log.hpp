#pragma once
// The process log: one file, one line per entry
// ("YYYY-MM-DD HH:MM:SS,mmm LEVEL message"), written through at once. Standard output and
// standard error lead into the same file once it is set up, so stray prints land there too.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace logging {

enum class Level { info, warning, error };

// Moves a file larger than `rotate_above` bytes aside to "<file>.alt" (errors ignored), opens
// `file` for appending and redirects standard output and standard error into it. Replaces any
// earlier setup. Throws std::system_error when the file cannot be opened.
void setup(const std::filesystem::path& file, std::uintmax_t rotate_above);
bool is_setup();

// Before setup the lines go to standard error.
void write(Level level, std::string_view message);
inline void info(std::string_view m) {
    write(Level::info, m);
}
inline void warning(std::string_view m) {
    write(Level::warning, m);
}
inline void error(std::string_view m) {
    write(Level::error, m);
}
// The message, then the details (the failure's type and text) on the lines below.
void error(std::string_view message, std::string_view details);
// Type and text of the exception being handled, for `details`; call inside a catch block.
std::string current_exception_text();

}  // namespace logging
