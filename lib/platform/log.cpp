/*
 * Formats log entries and writes them straight to a descriptor, past the buffers of stdio. Setup
 * opens the file, points standard output and standard error at it and stores the descriptor under
 * the mutex; from then on write uses it. Entries are put together before the lock is taken, so the
 * lock is held only for the output.
 */
#include "lib/platform/log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cxxabi.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <typeinfo>

namespace logging {

namespace {

// Guards g_fd and keeps the lines of different threads from mixing.
std::mutex g_mutex;
int g_fd = -1;

const char* level_name(Level l) {
    switch (l) {
        case Level::info:
            return "INFO";
        case Level::warning:
            return "WARNING";
        case Level::error:
            return "ERROR";
    }
    return "INFO";
}

std::string timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char buf[40];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    // strftime returns the length without the terminator, so the milliseconds continue right
    // there: 7 ms gives ",007".
    std::snprintf(buf + n, sizeof buf - n, ",%03d", static_cast<int>(ms.count()));
    return buf;
}

// A write may take only part of the text or be interrupted by a signal, so it goes on from where
// it stopped. Other errors drop the rest silently.
void write_all(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

void setup(const std::filesystem::path& file, std::uintmax_t rotate_above) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // A missing file sets ec, which skips the move on a first start.
    if (!ec && size > rotate_above) {
        std::filesystem::rename(file, std::filesystem::path(file.string() + ".alt"), ec);
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), file.string());
    // Text still buffered belongs to the old destination and has to leave before the descriptors
    // are switched.
    std::fflush(stdout);
    std::fflush(stderr);
    std::lock_guard lock(g_mutex);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    // The standard streams hold duplicates of their own, so the earlier descriptor can go.
    if (g_fd >= 0) ::close(g_fd);
    g_fd = fd;
    // every finished line at once
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

bool is_setup() {
    std::lock_guard lock(g_mutex);
    return g_fd >= 0;
}

void write(Level level, std::string_view message) {
    std::string line = timestamp();
    line += ' ';
    line += level_name(level);
    line += ' ';
    line += message;
    line += '\n';
    std::lock_guard lock(g_mutex);
    write_all(g_fd >= 0 ? g_fd : STDERR_FILENO, line);
}

void error(std::string_view message, std::string_view details) {
    std::string m(message);
    if (!details.empty()) {
        m += '\n';
        m += details;
    }
    write(Level::error, m);
}

// Gives for example "std::runtime_error: text", or just the type, such as "int", for a thrown
// value that is no std::exception. Outside a catch block the result is empty.
std::string current_exception_text() {
    const std::exception_ptr p = std::current_exception();
    if (!p) return {};
    std::string type = "unbekannter Fehler";
    if (const std::type_info* ti = abi::__cxa_current_exception_type()) {
        int status = 0;
        char* name = abi::__cxa_demangle(ti->name(), nullptr, nullptr, &status);
        type = status == 0 && name ? name : ti->name();
        // The demangled name comes from malloc; freeing null after a failed demangling does
        // nothing.
        std::free(name);
    }
    try {
        std::rethrow_exception(p);
    } catch (const std::exception& e) {
        return type + ": " + e.what();
    } catch (...) {
        return type;
    }
}

}  // namespace logging
