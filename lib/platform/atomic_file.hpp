#pragma once
// Writes a whole file so that readers see either the old or the new content, never a part.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Writes `content` to a temporary file beside `path`, flushes it to disk and renames it over
// `path`. Throws std::system_error; on failure `path` keeps its old content.
void write_file_atomic(const std::filesystem::path& path, std::string_view content);

// The name of the file that `filename` was the temporary file for, when it has the form
// write_file_atomic gives its temporary files (".<name>.XXXXXX"); a process killed while
// writing leaves such a file behind.
std::optional<std::string> atomic_temp_target(std::string_view filename);

}  // namespace platform
