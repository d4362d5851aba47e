/*
 * Copies a file's bytes through a string stream, without any text conversion.
 */
#include "lib/platform/read_file.hpp"

#include <fstream>
#include <sstream>

namespace platform {

std::optional<std::string> read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    // An empty file sets only the fail bit of ss, so it yields "" rather than nothing.
    if (in.bad()) return std::nullopt;
    return std::move(ss).str();
}

}  // namespace platform
