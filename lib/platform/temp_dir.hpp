#pragma once
// A fresh folder only the owner can enter, removed with everything in it at the end.
#include <filesystem>

namespace platform {

class TempDir {
  public:
    // Under the system's temporary folder; throws std::system_error when none can be made.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace platform
