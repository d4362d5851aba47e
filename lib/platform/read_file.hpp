#pragma once
// A whole file as bytes.
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The content, or nothing when the file cannot be opened or read (a missing file included).
std::optional<std::string> read_file(const std::filesystem::path& p);

}  // namespace platform
