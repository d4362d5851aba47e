/*
 * Encodes and decodes URL text byte by byte, and splits and joins query strings on top of that. In
 * queries a blank travels as '+' and a real plus as %2B, so url_encode_query and parse_query undo
 * each other for valid UTF-8. Separators are looked for before decoding, so escaped ones stay part
 * of the data.
 */
#include "lib/web/url.hpp"

#include "lib/text/unicode.hpp"

namespace web {

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const char HEX[] = "0123456789ABCDEF";

std::string quote_part(std::string_view s, bool plus) {
    std::string out;
    out.reserve(s.size());
    // The unsigned type keeps c >> 4 within 0 to 15; bytes C3 A9 become "%C3%A9".
    for (const unsigned char c : s) {
        if (unreserved(c)) {
            out += static_cast<char>(c);
        } else if (plus && c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string url_quote(std::string_view s, std::string_view safe) {
    std::string out;
    out.reserve(s.size());
    for (const unsigned char c : s) {
        // A blank becomes %20 here unless `safe` lists it; with "/" as `safe`, "a b/c" gives
        // "a%20b/c".
        if (unreserved(c) || safe.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

std::string url_unquote(std::string_view s, bool plus_as_space) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Decoding is a single pass: "%2541" gives "%41". A '%' with fewer than two characters
        // after it is copied.
        if (c == '%' && i + 2 < s.size()) {
            const int h = hex_value(s[i + 1]), l = hex_value(s[i + 2]);
            if (h >= 0 && l >= 0) {
                out += static_cast<char>(h * 16 + l);
                i += 2;
                continue;
            }
        }
        out += plus_as_space && c == '+' ? ' ' : c;
    }
    return out;
}

std::string url_encode_query(const Pairs& pairs) {
    std::string out;
    for (const auto& [k, v] : pairs) {
        // The first pair leaves at least "=", so even an empty name and value get their separator.
        if (!out.empty()) out += '&';
        out += quote_part(k, true);
        out += '=';
        out += quote_part(v, true);
    }
    return out;
}

Pairs parse_query(std::string_view qs) {
    Pairs out;
    while (!qs.empty()) {
        const size_t amp = qs.find('&');
        const std::string_view part = qs.substr(0, amp);
        qs = amp == std::string_view::npos ? std::string_view{} : qs.substr(amp + 1);
        if (part.empty()) continue;
        // Only the first '=' splits: "a=b=c" gives "a" and "b=c", while "a" alone gets an empty
        // value.
        const size_t eq = part.find('=');
        if (eq == std::string_view::npos) {
            // UTF-8 is checked after decoding, since escapes such as %FF can bring in invalid
            // bytes.
            out.emplace_back(text::valid_utf8(url_unquote(part, true)), "");
        } else {
            out.emplace_back(text::valid_utf8(url_unquote(part.substr(0, eq), true)),
                             text::valid_utf8(url_unquote(part.substr(eq + 1), true)));
        }
    }
    return out;
}

bool is_local_path(std::string_view p) {
    // "/" alone passes.
    if (p.empty() || p[0] != '/' || (p.size() > 1 && p[1] == '/')) return false;
    for (const unsigned char c : p)
        if (c == '\\' || c < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace web
