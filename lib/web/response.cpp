/*
 * Builds the answers that views return (pages, text, JSON, redirects, files, error pages) and
 * prepares their headers for sending. The content type lives in a field of its own, which header
 * and set_header treat as one more header. A streamed answer has its first text in body and hands
 * out the remainder through rest, piece by piece until it gives nothing. collect turns such an
 * answer into a whole one, and joined merges small pieces into larger ones.
 */
#include "lib/web/response.hpp"

#include <strings.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "lib/text/unicode.hpp"
#include "lib/web/url.hpp"

namespace web {

namespace {

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Single quotes stay as they are, so the result fits text and double-quoted attributes only.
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

// The part before any parameters: "text/html; charset=utf-8" gives "text/html". Without a
// semicolon the whole value is taken.
std::string Response::mimetype() const {
    const size_t semi = content_type.find(';');
    std::string m = content_type.substr(0, semi);
    while (!m.empty() && m.back() == ' ') m.pop_back();
    return m;
}

// The pointer leads into this response and is good until its headers change.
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
    // Replaces every header of that name, whatever its case. The erase has to come first, because
    // the name is moved away in the next statement.
    std::erase_if(headers, [&](const auto& kv) { return iequals(kv.first, name); });
    headers.emplace_back(std::move(name), std::move(value));
}

// Keeps earlier headers of the same name, as several Set-Cookie lines need.
void Response::add_header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
}

namespace {
bool strip_controls(std::string& s) {
    const size_t n = s.size();
    // Carriage return and line feed are among these; inside a value they would end the header
    // line. Taking the bytes as unsigned keeps UTF-8 bytes from 0x80 up, which a signed char would
    // make negative and so below 0x20.
    std::erase_if(s, [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    return s.size() == n;
}
}  // namespace

// True when nothing had to be removed.
bool strip_header_controls(Response& r) {
    bool clean = strip_controls(r.content_type);
    for (auto& [k, v] : r.headers) {
        // The call stands left of && so that it runs even when an earlier header was already found
        // unclean.
        clean = strip_controls(k) && clean;
        clean = strip_controls(v) && clean;
    }
    return clean;
}

namespace {
// The longest prefix of `s` within `n` bytes that ends at a character boundary.
size_t utf8_prefix(std::string_view s, size_t n) {
    // Past this check s[n] exists. For "aä" (bytes 61 C3 A4) and n = 2, s[2] is a continuation
    // byte, so n drops to 1; s[1] starts a character, and "a" remains.
    if (s.size() <= n) return s.size();
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return n;
}
}  // namespace

bool cap_header_values(Response& r) {
    bool kept = true;
    for (auto& [k, v] : r.headers) {
        // A cookie cut short would carry a different value, so Set-Cookie is exempt from the cap.
        if (v.size() <= MAX_HEADER_VALUE || iequals(k, "Set-Cookie")) continue;
        v.resize(utf8_prefix(v, MAX_HEADER_VALUE));
        kept = false;
    }
    return kept;
}

// Shortens in steps and stops as soon as the address fits: first without query and fragment, then
// only scheme and host, at last "/". A path is not cut in the middle, as that would name another
// page.
std::string capped_location(std::string location) {
    if (location.size() <= MAX_HEADER_VALUE) return location;
    if (const size_t q = location.find_first_of("?#"); q != std::string::npos) location.resize(q);
    if (location.size() <= MAX_HEADER_VALUE) return location;
    const size_t scheme = location.find("://");
    // No scheme, or a slash before it, means a local path, which has no host to keep.
    if (scheme == std::string::npos || location.find('/') < scheme) return "/";
    const size_t path = location.find('/', scheme + 3);
    // a host past the cap is no address to send anyone to
    if (path == std::string::npos || path >= MAX_HEADER_VALUE) return "/";
    location.resize(path + 1);
    return location;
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

// A status without a text of its own gets an empty paragraph, and its title uses the phrase from
// reason_phrase.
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

// Each marker in the page stands for one part. For text0 M text1 M text2, body is text0; rest then
// gives the pieces of fill(0), text1, the pieces of fill(1) and text2. fill is called with the
// same index until it returns nothing.
Response streamed_html(std::string page, std::string_view marker, PartSource fill, int status) {
    // The page's text between the markers, sent in turn with the parts.
    struct Stand {
        std::string page;
        std::string marker;
        PartSource fill;
        size_t pos = 0;  // start of the text still to send
        size_t place = 0;
        bool in_part = false;
    };
    Response r = html({}, status);
    r.passthrough = true;  // rendered from templates: nothing is left for hooks to rewrite
    // An empty marker would match at every position, so it counts as none. A page without markers
    // goes out whole, with no rest.
    const size_t first = marker.empty() ? std::string::npos : page.find(marker);
    if (first == std::string::npos) {
        r.body = std::move(page);
        return r;
    }
    // Copied out before the page itself is moved into the shared state.
    r.body = page.substr(0, first);
    // Starts behind the first marker with part 0 due. The state is shared, so copies of the source
    // continue from one common position.
    auto st = std::make_shared<Stand>(Stand{std::move(page), std::string(marker), std::move(fill),
                                            first + marker.size(), 0, true});
    r.rest = [st]() -> std::optional<std::string> {
        while (true) {
            if (st->in_part) {
                if (auto piece = st->fill(st->place)) return piece;
                st->in_part = false;
                ++st->place;
            }
            // Tested only after a part has ended, so a marker at the very end of the page still
            // gets its part.
            if (st->pos >= st->page.size()) return std::nullopt;
            const size_t next = st->page.find(st->marker, st->pos);
            std::string between = st->page.substr(
                st->pos, next == std::string::npos ? std::string::npos : next - st->pos);
            if (next == std::string::npos) {
                st->pos = st->page.size();
            } else {
                st->pos = next + st->marker.size();
                st->in_part = true;
            }
            // Two adjacent markers have no text between them; the loop then goes straight on to
            // the next part.
            if (!between.empty()) return between;
        }
    };
    return r;
}

void collect(Response& r) {
    if (!r.rest) return;
    // Taken out and cleared before it runs, since a moved-from source need not be empty.
    // Afterwards the answer counts as whole, and a second call does nothing.
    BodySource rest = std::move(r.rest);
    r.rest = nullptr;
    while (auto piece = rest()) r.body += *piece;
}

// Gathers pieces until at least min_bytes are there. With min_bytes 10, pieces of 4, 4, 4 and 3
// bytes come out as 12 and 3; only the last may be shorter.
BodySource joined(BodySource source, size_t min_bytes) {
    return [source = std::move(source), min_bytes,
            ended = false]() mutable -> std::optional<std::string> {
        // Once the source has given nothing it is not called again, even if its last bytes were
        // still handed out.
        if (ended) return std::nullopt;
        std::optional<std::string> out;
        while (!out || out->size() < min_bytes) {
            auto piece = source();
            if (!piece) {
                ended = true;
                break;
            }
            if (!out)
                out = std::move(piece);
            else
                *out += *piece;
        }
        return out;
    };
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
    // Compact, with UTF-8 left unescaped. Invalid UTF-8 becomes the replacement character; the
    // default handler would throw.
    r.body = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    r.content_type = "application/json";
    return r;
}

Response redirect(std::string location, int status) {
    // Capped first, so that the link in the page and the Location header name the same target.
    location = capped_location(std::move(location));
    Response r = html(
        "<!doctype html>\n<html lang=en>\n<title>Redirecting...</title>\n"
        "<h1>Redirecting...</h1>\n<p>You should be redirected automatically to the "
        "target URL: <a href=\"" +
            escape_html(location) + "\">" + escape_html(location) + "</a>.\n",
        status);
    // Moves the string away, so it must follow the page text that reads it.
    r.set_header("Location", std::move(location));
    return r;
}

std::string content_disposition(std::string_view name, bool attachment) {
    // A file name is not the place for a whole text: a long one is cut before its
    // extension, so that even percent-encoded it stays within MAX_HEADER_VALUE.
    constexpr size_t MAX_NAME = 120;
    std::string kurz;
    std::string_view filename = name;
    // The prefix is shorter than the name exactly when the name has more than MAX_NAME code
    // points.
    if (text::first_code_points(name, MAX_NAME).size() < name.size()) {
        const size_t punkt = name.rfind('.');
        // An ending counts only up to 10 bytes with its dot; a longer one is cut like the rest of
        // the name. This also keeps the subtraction below from going under zero. 200 letters and
        // ".pdf" become 116 letters and ".pdf", 120 in all.
        const std::string_view endung = punkt != std::string_view::npos && name.size() - punkt <= 10
                                            ? name.substr(punkt)
                                            : std::string_view();
        kurz = std::string(text::first_code_points(name, MAX_NAME - endung.size())) +
               std::string(endung);
        // filename only views kurz, which is why kurz is declared outside this block.
        filename = kurz;
    }
    // The plain name is the decomposed one without what ASCII cannot hold ("ä" -> "a").
    std::string ascii;
    bool plain = true;
    for (const unsigned char c : text::nfkd(filename)) {
        // Drops the bytes of all non-ASCII characters, combining marks included, and notes that
        // the plain name is no longer exact.
        if (c >= 0x80) {
            plain = false;
        } else if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
            // A quote or backslash would end or escape the quoted string below.
            plain = false;
            ascii += '_';
        } else {
            ascii += static_cast<char>(c);
        }
    }
    std::string v = attachment ? "attachment" : "inline";
    v += "; filename=\"" + ascii + "\"";
    // Added only when the plain name lost something. It is built from filename, not from the
    // decomposed form, so the accents survive in it.
    if (!plain) v += "; filename*=UTF-8''" + url_quote(filename, "!#$&+^`|");
    return v;
}

Response bytes(std::string data, std::string content_type, std::string_view filename,
               bool attachment) {
    Response r;
    r.body = std::move(data);
    r.content_type = std::move(content_type);
    r.passthrough = true;
    // Without a file name no Content-Disposition is set, and `attachment` has no effect.
    if (!filename.empty())
        r.set_header("Content-Disposition", content_disposition(filename, attachment));
    return r;
}

}  // namespace web
