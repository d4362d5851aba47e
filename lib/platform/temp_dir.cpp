/*
 * Makes a uniquely named folder and deletes it when the object goes.
 */
#include "lib/platform/temp_dir.hpp"

#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace platform {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavelund-XXXXXX").string();
    // mkdtemp makes the folder with mode 0700
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    // mkdtemp has replaced the six X in place, so this is the real name.
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace platform
