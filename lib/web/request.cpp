/*
 * Gives views and hooks their access to a request: lookups in headers, files and rule variables,
 * the session data, and the request current on this thread. CurrentRequestScope sets that current
 * request, and flash and get_flashed_messages depend on it to find the session. Changes made
 * through the session's methods or the flash functions set its modified flag.
 */
#include "lib/web/request.hpp"

#include <strings.h>

#include <stdexcept>

#include "lib/web/url.hpp"

namespace web {

namespace {
// One set per thread, so requests handled in parallel on different threads do not see each other.
thread_local Request* current = nullptr;
thread_local uint64_t current_number = 0;
thread_local uint64_t numbers_given = 0;

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}
}  // namespace

// The first header of that name wins. An absent header and an empty one both give an empty string;
// has_header tells them apart.
std::string Request::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (iequals(k, name)) return v;
    }
    return {};
}

bool Request::has_header(std::string_view name) const {
    for (const auto& kv : headers) {
        if (iequals(kv.first, name)) return true;
    }
    return false;
}

const FileUpload* Request::file(std::string_view field) const {
    for (const auto& f : files) {
        if (f.name == field) return &f;
    }
    return nullptr;
}

// Throws std::out_of_range for a name the rule does not have, while view_str gives an empty
// string; has_view asks beforehand.
int64_t Request::view_int(std::string_view name) const {
    for (const auto& a : view_args) {
        if (a.name == name) return a.number;
    }
    throw std::out_of_range("no view argument " + std::string(name));
}

std::string Request::view_str(std::string_view name) const {
    for (const auto& a : view_args) {
        if (a.name == name) return a.text;
    }
    return {};
}

bool Request::has_view(std::string_view name) const {
    for (const auto& a : view_args) {
        if (a.name == name) return true;
    }
    return false;
}

std::string Request::full_path() const {
    return query_string.empty() ? path : path + "?" + query_string;
}

// The pointer leads into the session data and must not be kept across changes to it.
const nlohmann::ordered_json* Session::get(std::string_view key) const {
    const auto it = data.find(key);
    return it == data.end() ? nullptr : &*it;
}

void Session::set(std::string_view key, nlohmann::ordered_json value) {
    data[std::string(key)] = std::move(value);
    modified = true;
}

void Session::remove(std::string_view key) {
    // Removing a key that is not there leaves the session unmodified.
    if (data.erase(std::string(key))) modified = true;
}

std::string referrer_or(const Request& req, std::string_view fallback) {
    const std::string ref = req.header("Referer");
    const std::string host = req.header("Host");
    const std::string origin = "http://" + host;
    if (host.empty() || ref.size() < origin.size() || ref.compare(0, origin.size(), origin) != 0)
        return std::string(fallback);
    std::string rest = ref.substr(origin.size());
    if (rest.empty()) return "/";
    // "//evil" would leave the origin again; only a plain path is kept
    return is_local_path(rest) ? rest : std::string(fallback);
}

Request* current_request() {
    return current;
}

uint64_t current_request_number() {
    return current ? current_number : 0;
}

// Scopes may nest: the outer request and its number are saved here and put back by the destructor.
// Numbers are not handed out again: an outer scope with 1 and an inner one with 2 return to 1, and
// the next scope gets 3.
CurrentRequestScope::CurrentRequestScope(Request* r)
    : previous_(current), previous_number_(current_number) {
    current = r;
    current_number = ++numbers_given;
}
CurrentRequestScope::~CurrentRequestScope() {
    current = previous_;
    current_number = previous_number_;
}

void flash(std::string_view message, std::string_view category) {
    Request* r = current_request();
    if (!r) throw std::logic_error("flash outside a request");
    auto& list = r->session.data["_flashes"];
    // A new key starts as null and anything but an array is replaced, so push_back always meets an
    // array.
    if (!list.is_array()) list = nlohmann::ordered_json::array();
    list.push_back(nlohmann::ordered_json::array({category, message}));
    r->session.modified = true;
}

std::vector<std::pair<std::string, std::string>> get_flashed_messages() {
    std::vector<std::pair<std::string, std::string>> out;
    Request* r = current_request();
    if (!r) return out;
    // The first call moves the messages from the session to the request; later calls in the same
    // request read that list again. A message flashed after the first call stays in the session
    // and is not in this list.
    if (!r->flashes) {
        auto& d = r->session.data;
        if (d.contains("_flashes")) {
            // Copied before the erase, which destroys the entry. The modified flag records the
            // removal as a change.
            r->flashes = d["_flashes"];
            d.erase("_flashes");
            r->session.modified = true;
        } else {
            r->flashes = nlohmann::ordered_json::array();
        }
    }
    if (!r->flashes->is_array()) return out;
    for (const auto& item : *r->flashes) {
        // Entries that are not a pair of strings are skipped, because get would throw on another
        // type.
        if (item.is_array() && item.size() == 2 && item[0].is_string() && item[1].is_string())
            out.emplace_back(item[0].get<std::string>(), item[1].get<std::string>());
    }
    return out;
}

// Splits at semicolons and adds to `out`: a=1; b="x" gives a with 1 and b with x. One pair of
// enclosing quotes is dropped, and nothing is decoded.
void parse_cookie_header(std::string_view header, std::map<std::string, std::string>& out) {
    while (!header.empty()) {
        const size_t semi = header.find(';');
        const std::string_view part = trim(header.substr(0, semi));
        header = semi == std::string_view::npos ? std::string_view{} : header.substr(semi + 1);
        const size_t eq = part.find('=');
        // A part without "=" or with an empty name is ignored; the loop goes on with the next one.
        if (eq == std::string_view::npos || eq == 0) continue;
        std::string_view value = trim(part.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // emplace does not overwrite, so the first cookie of a name wins, also over one already in
        // `out`.
        out.emplace(std::string(trim(part.substr(0, eq))), std::string(value));
    }
}

}  // namespace web
