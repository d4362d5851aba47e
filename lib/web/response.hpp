#pragma once
// Answers of routes and hooks, and the helpers that make them.
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

struct Response {
    int status = 200;
    std::string body;
    std::string content_type = "text/html; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent unchanged (files, downloads): hooks that rewrite HTML leave it alone.
    bool passthrough = false;

    // Media type without parameters, e.g. "text/html".
    std::string mimetype() const;
    const std::string* header(std::string_view name) const;  // case-insensitive
    void set_header(std::string name, std::string value);    // replaces
    void add_header(std::string name, std::string value);    // keeps others (Set-Cookie)
};

// Removes control characters (CR, LF, ...) from header names and values, the media type
// included, so that no value can start a header of its own; false when it removed any.
bool strip_header_controls(Response& r);

// Stops a route with an error status; answered with the plain error page.
struct HttpError : std::runtime_error {
    int status;
    explicit HttpError(int s) : std::runtime_error("http " + std::to_string(s)), status(s) {}
};

std::string_view reason_phrase(int status);
// The plain error page of a status.
Response error_page(int status);

Response html(std::string body, int status = 200);
Response text(std::string body, int status = 200);
Response json(const nlohmann::ordered_json& j, int status = 200);
Response redirect(std::string location, int status = 302);
// Bytes with a media type; with a filename, Content-Disposition "attachment" or "inline"
// with an ASCII fallback and an RFC 6266 filename* for the full name.
Response bytes(std::string data, std::string content_type, std::string_view filename = {},
               bool attachment = true);
// Content-Disposition value for a file name.
std::string content_disposition(std::string_view filename, bool attachment);

}  // namespace web
