#pragma once
// Writes a whole file so that readers see either the old or the new content, never a part.
#include <filesystem>
#include <string_view>

namespace platform {

// Writes `content` to a temporary file beside `path`, flushes it to disk and renames it over
// `path`. Throws std::system_error; on failure `path` keeps its old content.
void write_file_atomic(const std::filesystem::path& path, std::string_view content);

}  // namespace platform
