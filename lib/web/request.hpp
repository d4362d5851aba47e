#pragma once
// One HTTP request as routes and hooks see it: query arguments and body fields kept
// apart, uploaded files, headers, cookies, the matched endpoint and its variables, and
// the session of this request.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/web/multidict.hpp"
#include "lib/web/rules.hpp"

namespace web {

class App;

struct FileUpload {
    std::string name;      // form field
    std::string filename;  // as the browser sent it (may be empty)
    std::string content_type;
    std::string data;
};

struct Session {
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    bool modified = false;
    bool loaded_from_cookie = false;

    const nlohmann::ordered_json* get(std::string_view key) const;
    void set(std::string_view key, nlohmann::ordered_json value);
    void remove(std::string_view key);
};

struct Request {
    std::string method;
    std::string path;          // decoded
    std::string query_string;  // raw, without '?'
    std::vector<std::pair<std::string, std::string>> headers;
    std::map<std::string, std::string> cookies;
    std::string remote_addr;
    std::string body;  // raw body unless it was a form

    MultiDict args;  // query
    MultiDict form;  // body fields; hooks may replace it
    std::vector<FileUpload> files;

    std::string endpoint;  // empty when no rule matched
    ViewArgs view_args;

    Session session;
    std::optional<nlohmann::ordered_json> flashes;  // taken from the session on first read

    App* app = nullptr;
    // Set by a guarding server: its port, against which the rules for unsafe requests are
    // checked; 0 when nothing is guarded.
    int guard_port = 0;

    // Case-insensitive header lookup; empty when absent.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
    const FileUpload* file(std::string_view field) const;
    // Variables of the matched rule.
    int64_t view_int(std::string_view name) const;
    std::string view_str(std::string_view name) const;
    bool has_view(std::string_view name) const;
    // URL of this request: path plus query.
    std::string full_path() const;
};

// The request being handled on this thread (nullptr outside a request).
Request* current_request();

// A number of its own for each request handled on this thread; 0 outside a request.
uint64_t current_request_number();

// Sets the current request for the lifetime of the guard.
struct CurrentRequestScope {
    explicit CurrentRequestScope(Request* r);
    ~CurrentRequestScope();
    CurrentRequestScope(const CurrentRequestScope&) = delete;
    CurrentRequestScope& operator=(const CurrentRequestScope&) = delete;

  private:
    Request* previous_;
    uint64_t previous_number_;
};

// Adds a message to the session of the current request.
void flash(std::string_view message, std::string_view category = "message");
// The flashed messages as (category, message), taken from the session once per request.
std::vector<std::pair<std::string, std::string>> get_flashed_messages();

// Referer of the request as a local path ("/x?y") when it points to the origin the request
// came to; otherwise `fallback`. For redirects "back" without opening a redirect elsewhere.
std::string referrer_or(const Request& req, std::string_view fallback);

void parse_cookie_header(std::string_view header, std::map<std::string, std::string>& out);

}  // namespace web
