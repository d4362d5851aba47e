#include "lib/web/response.hpp"

#include <strings.h>

#include "lib/text/unicode.hpp"
#include "lib/web/url.hpp"

namespace web {

namespace {

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string escape_html(std::string_view s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string Response::mimetype() const {
    const size_t semi = content_type.find(';');
    std::string m = content_type.substr(0, semi);
    while (!m.empty() && m.back() == ' ') m.pop_back();
    return m;
}

const std::string* Response::header(std::string_view name) const {
    if (iequals(name, "Content-Type")) return &content_type;
    for (const auto& [k, v] : headers) {
        if (iequals(k, name)) return &v;
    }
    return nullptr;
}

void Response::set_header(std::string name, std::string value) {
    if (iequals(name, "Content-Type")) {
        content_type = std::move(value);
        return;
    }
    std::erase_if(headers, [&](const auto& kv) { return iequals(kv.first, name); });
    headers.emplace_back(std::move(name), std::move(value));
}

void Response::add_header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
}

namespace {
bool strip_controls(std::string& s) {
    const size_t n = s.size();
    std::erase_if(s, [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    return s.size() == n;
}
}  // namespace

bool strip_header_controls(Response& r) {
    bool clean = strip_controls(r.content_type);
    for (auto& [k, v] : r.headers) {
        clean = strip_controls(k) && clean;
        clean = strip_controls(v) && clean;
    }
    return clean;
}

std::string_view reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Request Entity Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

Response error_page(int status) {
    std::string_view detail;
    switch (status) {
        case 400:
            detail = "The browser sent a request that this server could not understand.";
            break;
        case 403:
            detail = "You don't have the permission to access the requested resource.";
            break;
        case 404:
            detail = "The requested URL was not found on the server.";
            break;
        case 405:
            detail = "The method is not allowed for the requested URL.";
            break;
        case 413:
            detail = "The data value transmitted exceeds the capacity limit.";
            break;
        case 500:
            detail =
                "The server encountered an internal error and was unable to complete your request.";
            break;
        default:
            detail = "";
    }
    const std::string title = std::to_string(status) + " " + std::string(reason_phrase(status));
    Response r;
    r.status = status;
    r.body = "<!doctype html>\n<html lang=en>\n<title>" + escape_html(title) + "</title>\n<h1>" +
             escape_html(reason_phrase(status)) + "</h1>\n<p>" + escape_html(detail) + "</p>\n";
    return r;
}

Response html(std::string body, int status) {
    Response r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

Response text(std::string body, int status) {
    Response r;
    r.status = status;
    r.body = std::move(body);
    r.content_type = "text/plain; charset=utf-8";
    return r;
}

Response json(const nlohmann::ordered_json& j, int status) {
    Response r;
    r.status = status;
    r.body = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    r.content_type = "application/json";
    return r;
}

Response redirect(std::string location, int status) {
    Response r = html(
        "<!doctype html>\n<html lang=en>\n<title>Redirecting...</title>\n"
        "<h1>Redirecting...</h1>\n<p>You should be redirected automatically to the "
        "target URL: <a href=\"" +
            escape_html(location) + "\">" + escape_html(location) + "</a>.\n",
        status);
    r.set_header("Location", std::move(location));
    return r;
}

std::string content_disposition(std::string_view filename, bool attachment) {
    // The plain name is the decomposed one without what ASCII cannot hold ("ä" -> "a").
    std::string ascii;
    bool plain = true;
    for (const unsigned char c : text::nfkd(filename)) {
        if (c >= 0x80) {
            plain = false;
        } else if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
            plain = false;
            ascii += '_';
        } else {
            ascii += static_cast<char>(c);
        }
    }
    std::string v = attachment ? "attachment" : "inline";
    v += "; filename=\"" + ascii + "\"";
    if (!plain) v += "; filename*=UTF-8''" + url_quote(filename, "!#$&+^`|");
    return v;
}

Response bytes(std::string data, std::string content_type, std::string_view filename,
               bool attachment) {
    Response r;
    r.body = std::move(data);
    r.content_type = std::move(content_type);
    r.passthrough = true;
    if (!filename.empty())
        r.set_header("Content-Disposition", content_disposition(filename, attachment));
    return r;
}

}  // namespace web
