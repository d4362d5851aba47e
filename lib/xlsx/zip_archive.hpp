#pragma once
// Read-only access to the parts of a ZIP container held in memory, with a cap
// on the inflated bytes so that a small crafted file cannot exhaust memory.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct zip;

namespace xlsx {

class ZipArchive {
  public:
    // Throws ReadError when the bytes are no readable ZIP container.
    ZipArchive(std::shared_ptr<const std::string> bytes, std::size_t max_inflated);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Inflated content of a part (names compared without letter case), or nothing
    // when the container has no such part. Throws ReadError for damaged data and
    // when the inflated total would pass the cap.
    std::optional<std::string> read(std::string_view name);

  private:
    std::shared_ptr<const std::string> bytes_;
    zip* archive_ = nullptr;
    std::size_t remaining_;
};

}  // namespace xlsx
