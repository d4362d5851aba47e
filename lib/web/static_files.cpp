/*
 * Answers a request for a file below a folder. send_file lets safe_join check the requested path,
 * builds validators from the file's stat data, and reads the content only when the browser's copy
 * is out of date. A rejected path, a missing file and a directory all get the same 404.
 */
#include "lib/web/static_files.hpp"

#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <sstream>

namespace web {

namespace fs = std::filesystem;

std::optional<fs::path> safe_join(const fs::path& dir, std::string_view relative) {
    if (relative.empty() || relative.front() == '/') return std::nullopt;
    if (relative.find('\\') != std::string_view::npos ||
        relative.find('\0') != std::string_view::npos)
        return std::nullopt;
    size_t start = 0;
    // The bound is inclusive so that a trailing slash is seen: for "a/" start becomes 2, the size,
    // and the empty last part is rejected, as is the middle of "a//b".
    while (start <= relative.size()) {
        const size_t slash = relative.find('/', start);
        // Without a further slash the count is still huge, and substr cuts it to the rest of the
        // text.
        const std::string_view part = relative.substr(start, slash - start);
        if (part == ".." || part == "." || part.empty()) return std::nullopt;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return dir / fs::path(std::string(relative));
}

std::string_view mime_type_for(const fs::path& file) {
    // Only the last extension counts, dot included: "a.tar.gz" gives ".gz" and falls through to
    // the generic type.
    std::string ext = file.extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".js") return "text/javascript; charset=utf-8";
    if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
    if (ext == ".json") return "application/json";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".gif") return "image/gif";
    if (ext == ".webp") return "image/webp";
    if (ext == ".heic") return "image/heic";
    if (ext == ".tif" || ext == ".tiff") return "image/tiff";
    if (ext == ".ico") return "image/vnd.microsoft.icon";
    if (ext == ".woff2") return "font/woff2";
    if (ext == ".woff") return "font/woff";
    if (ext == ".ttf") return "font/ttf";
    if (ext == ".pdf") return "application/pdf";
    return "application/octet-stream";
}

namespace {
std::string http_date(time_t t) {
    char buf[64];
    struct tm tm_utc;
    // gmtime_r fills the caller's struct, so concurrent requests do not share a buffer.
    gmtime_r(&t, &tm_utc);
    strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm_utc);
    return buf;
}
}  // namespace

Response send_file(const Request& req, const fs::path& dir, std::string_view relative) {
    const auto file = safe_join(dir, relative);
    struct stat st {};
    if (!file || stat(file->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return error_page(404);
    // A change of modification time, down to nanoseconds, or of size gives a new tag.
    const std::string etag = "\"" + std::to_string(st.st_mtim.tv_sec) + "-" +
                             std::to_string(st.st_mtim.tv_nsec) + "-" + std::to_string(st.st_size) +
                             "\"";
    const std::string modified = http_date(st.st_mtim.tv_sec);
    Response r;
    r.passthrough = true;
    r.content_type = std::string(mime_type_for(*file));
    r.set_header("Cache-Control", "no-cache");
    r.set_header("ETag", etag);
    r.set_header("Last-Modified", modified);
    const std::string inm = req.header("If-None-Match");
    // If-None-Match takes precedence, and the date counts only without it. Searching for the
    // quoted tag also finds it in a list or behind "W/". The date is compared as text, so it must
    // be the very string sent earlier.
    if ((!inm.empty() && inm.find(etag) != std::string::npos) ||
        (inm.empty() && req.header("If-Modified-Since") == modified)) {
        r.status = 304;
        return r;
    }
    std::ifstream in(*file, std::ios::binary);
    if (!in) return error_page(404);
    std::ostringstream ss;
    // An empty file sets the fail bit of ss only, and the body stays empty.
    ss << in.rdbuf();
    r.body = std::move(ss).str();
    return r;
}

}  // namespace web
