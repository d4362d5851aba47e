/*
 * Maps anonymous memory for a buffer and unmaps it when its one owner goes. Address and length
 * travel together, because munmap needs the same rounded length that mmap was given.
 */
#include "lib/platform/large_buffer.hpp"

#include <sys/mman.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace platform {

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

}  // namespace

LargeBuffer::LargeBuffer(std::size_t capacity) {
    // Rounds up to whole huge pages: 3 MiB becomes 4 MiB, and 0 stays 0. mmap rejects a length of
    // 0, so that case leaves the buffer empty.
    const std::size_t n = (capacity + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    if (n == 0) return;
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "mmap");
    // advice only: without huge pages the buffer works the same, just slower to fill
    ::madvise(p, n, MADV_HUGEPAGE);
    data_ = static_cast<char*>(p);
    capacity_ = n;
}

LargeBuffer::~LargeBuffer() {
    if (data_) ::munmap(data_, capacity_);
}

// The source is left empty, so the mapping is released once.
LargeBuffer::LargeBuffer(LargeBuffer&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), capacity_(std::exchange(o.capacity_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& o) noexcept {
    if (this != &o) {
        if (data_) ::munmap(data_, capacity_);
        data_ = std::exchange(o.data_, nullptr);
        capacity_ = std::exchange(o.capacity_, 0);
    }
    return *this;
}

}  // namespace platform
