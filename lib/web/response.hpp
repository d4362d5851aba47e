#pragma once
// Answers of routes and hooks, and the helpers that make them.
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

// The next piece of a body that is sent while it is made, or nothing once it is complete.
using BodySource = std::function<std::optional<std::string>()>;

struct Response {
    int status = 200;
    std::string body;
    std::string content_type = "text/html; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent unchanged (files, downloads): hooks that rewrite HTML leave it alone.
    bool passthrough = false;
    // A long body sent in pieces (chunked) so that it is never held whole: `body` first, then
    // each piece `rest` gives. The pieces are made after the hooks ran and the session cookie
    // was set, with the request still current; they must not touch the session.
    BodySource rest;

    // Media type without parameters, e.g. "text/html".
    std::string mimetype() const;
    const std::string* header(std::string_view name) const;  // case-insensitive
    void set_header(std::string name, std::string value);    // replaces
    void add_header(std::string name, std::string value);    // keeps others (Set-Cookie)
};

// Appends every piece still to come to the body: for whoever needs the whole answer at once.
void collect(Response& r);

// Gives the pieces of `source` joined into pieces of at least `min_bytes` (but the last), so
// that many small pieces do not each cost a write.
BodySource joined(BodySource source, size_t min_bytes);

// Removes control characters (CR, LF, ...) from header names and values, the media type
// included, so that no value can start a header of its own; false when it removed any.
bool strip_header_controls(Response& r);

// Clients and proxies refuse header lines past 8 KB; no header value that carries input
// (a back path, an echoed value, a file name) grows past this many bytes.
inline constexpr size_t MAX_HEADER_VALUE = 2000;
// Cuts every header value except Set-Cookie (whose session has a cap of its own) to
// MAX_HEADER_VALUE bytes at a character boundary; false when it cut any.
bool cap_header_values(Response& r);
// A redirect target within MAX_HEADER_VALUE: too long, it loses its query and fragment;
// still too long, it becomes the root of its origin ("/" for a path).
std::string capped_location(std::string location);

// Stops a route with an error status; answered with the plain error page.
struct HttpError : std::runtime_error {
    int status;
    explicit HttpError(int s) : std::runtime_error("http " + std::to_string(s)), status(s) {}
};

std::string_view reason_phrase(int status);
// The plain error page of a status.
Response error_page(int status);

Response html(std::string body, int status = 200);
// An HTML page sent in pieces (see Response::rest): `page` as rendered, with `marker` at each
// place where a long part goes; the i-th place (from 0) gets the pieces that `fill(i)` gives
// until it gives nothing.
using PartSource = std::function<std::optional<std::string>(size_t place)>;
Response streamed_html(std::string page, std::string_view marker, PartSource fill,
                       int status = 200);
Response text(std::string body, int status = 200);
Response json(const nlohmann::ordered_json& j, int status = 200);
// The target is capped (capped_location).
Response redirect(std::string location, int status = 302);
// Bytes with a media type; with a filename, Content-Disposition "attachment" or "inline"
// with an ASCII fallback and an RFC 6266 filename* for the full name.
Response bytes(std::string data, std::string content_type, std::string_view filename = {},
               bool attachment = true);
// Content-Disposition value for a file name.
std::string content_disposition(std::string_view filename, bool attachment);

}  // namespace web
