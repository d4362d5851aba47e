#pragma once
// A ZIP archive built in memory (libzip): entries in the order added, deflated.
#include <deque>
#include <string>
#include <string_view>

struct zip;
struct zip_source;

namespace archive {

class Writer {
  public:
    // `level`: deflate level 1 (fastest) to 9 (smallest).
    explicit Writer(int level = 6);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Takes the content over; it is compressed when the archive is finished.
    void add(std::string_view name, std::string content);
    // Compresses from `content`, which must stay alive until finish().
    void add_view(std::string_view name, std::string_view content);
    // The archive's bytes; the writer is used up. Throws std::runtime_error.
    std::string finish();

  private:
    int level_;
    ::zip_source* buffer_ = nullptr;
    ::zip* archive_ = nullptr;
    std::deque<std::string> owned_;
};

}  // namespace archive
