#pragma once
#include <stdexcept>
#include <string>

namespace xlsx {

// The file is no workbook, is damaged, or is too large to read.
struct ReadError : std::runtime_error {
    explicit ReadError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace xlsx
