#pragma once
// A large zero-filled buffer straight from the kernel, backed by huge pages where the system
// offers them: tens of megabytes cost a few page faults instead of thousands.
#include <cstddef>
#include <string_view>

namespace platform {

class LargeBuffer {
  public:
    LargeBuffer() = default;
    // Throws std::system_error when the memory cannot be had.
    explicit LargeBuffer(std::size_t capacity);
    ~LargeBuffer();
    LargeBuffer(LargeBuffer&& o) noexcept;
    LargeBuffer& operator=(LargeBuffer&& o) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    char* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }

  private:
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
};

}  // namespace platform
