#pragma once
// Whole-database copies with SQLite's online backup, and database images in memory.
#include <chrono>
#include <cstddef>
#include <string_view>

#include "lib/db/sqlite.hpp"
#include "lib/platform/large_buffer.hpp"

namespace sql {

// Copies the main database of `from` over that of `to` in one step, so the copy is one
// committed state. While a writer holds `from`, the step is retried for up to `patience`.
void copy_database(Connection& from, Connection& to,
                   std::chrono::milliseconds patience = std::chrono::seconds(5));

// The bytes of a database file, held in memory.
class Image {
  public:
    std::string_view bytes() const { return {buffer_.data(), size_}; }

  private:
    platform::LargeBuffer buffer_;
    std::size_t size_ = 0;
    friend Image image_of(Connection&, std::chrono::milliseconds);
};

// The main database of `live` as one committed state, copied with the online backup into
// an in-memory database that lies in the image's own buffer (no second copy).
Image image_of(Connection& live, std::chrono::milliseconds patience = std::chrono::seconds(5));

}  // namespace sql
