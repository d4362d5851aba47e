#pragma once
// The whole content of a file, for tests that compare or re-read what was written.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testhilfe {

inline std::string lesen(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace testhilfe
