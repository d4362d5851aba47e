/*
 * Replaces a file by filling a temporary one in the same directory and renaming it over the
 * target, and recognises the names of such temporary files. Errors are thrown from errno, while
 * two small destructors close the descriptor and remove the temporary file on the way out.
 */
#include "lib/platform/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace platform {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

namespace {
// Shared by writer and recogniser; mkostemp needs the six trailing X characters.
constexpr std::string_view TEMP_SUFFIX = ".XXXXXX";
}  // namespace

void write_file_atomic(const std::filesystem::path& path, std::string_view content) {
    // Staying in the target's directory keeps the rename within one directory; a bare file name
    // uses the current one.
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
    std::string tmp = (dir / ("." + path.filename().string() + std::string(TEMP_SUFFIX))).string();
    Fd f;
    // Overwrites the X characters in tmp with the name chosen, which the later calls and the
    // cleanup use.
    f.fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (f.fd < 0) fail(tmp);
    bool renamed = false;
    struct Cleanup {
        const std::string& tmp;
        const bool& renamed;
        ~Cleanup() {
            if (!renamed) ::unlink(tmp.c_str());
        }
    } cleanup{tmp, renamed};

    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(f.fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(tmp);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(f.fd) != 0) fail(tmp);
    // keep the permissions of an existing file (mkostemp creates 0600)
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) ::fchmod(f.fd, st.st_mode & 07777);
    // Closed by hand so that an error is reported; fd becomes -1 either way, so ~Fd does not close
    // it twice.
    if (::close(f.fd) != 0) {
        f.fd = -1;
        fail(tmp);
    }
    f.fd = -1;
    if (::rename(tmp.c_str(), path.c_str()) != 0) fail(path.string());
    renamed = true;
}

std::optional<std::string> atomic_temp_target(std::string_view filename) {
    const size_t n = filename.size();
    // The shortest match has 9 characters: a dot, one for the name, and the suffix of 7.
    // ".report.aB3xY9" has 14 and gives back the 6 of "report".
    if (n < 1 + 1 + TEMP_SUFFIX.size() || filename[0] != '.') return std::nullopt;
    if (filename[n - TEMP_SUFFIX.size()] != '.') return std::nullopt;
    for (size_t i = n - TEMP_SUFFIX.size() + 1; i < n; ++i) {
        const char c = filename[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return std::nullopt;
    }
    return std::string(filename.substr(1, n - 1 - TEMP_SUFFIX.size()));
}

}  // namespace platform
