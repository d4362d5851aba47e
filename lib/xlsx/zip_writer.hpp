#pragma once
// A ZIP container built in memory from named parts, deflated at a chosen level.
#include <string>
#include <utility>
#include <vector>

namespace xlsx {

struct ZipPart {
    std::string name;
    std::string content;
};

// The container's bytes, parts in the order given. Level 1 is fastest, 9 smallest. Throws
// WriteError when the library refuses.
std::string zip_parts(const std::vector<ZipPart>& parts, int level);

}  // namespace xlsx
