/*
 * Escapes text for workbook XML and formats numbers with std::to_chars. Both text functions repair
 * invalid UTF-8 where needed and then share append_escaped, whose `attribute` flag picks the
 * rules. Results are appended to the caller's string, whose earlier content stays.
 */
#include "lib/xlsx/xml_text.hpp"

#include <charconv>

#include "lib/text/unicode.hpp"

namespace xlsx {

namespace {

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// An escape is seven characters long, as in "_x000D_", so the length test also keeps the indexes
// below inside `s`.
bool begins_escape(std::string_view s, size_t i) {
    return i + 7 <= s.size() && s[i + 1] == 'x' && is_hex(s[i + 2]) && is_hex(s[i + 3]) &&
           is_hex(s[i + 4]) && is_hex(s[i + 5]) && s[i + 6] == '_';
}

void append_escaped(std::string& out, std::string_view s, bool attribute) {
    static constexpr char hex[] = "0123456789ABCDEF";
    size_t plain = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < s.size(); ++i) {
        // Unsigned, or the bytes of multi-byte characters would be negative where char is signed
        // and count as control characters.
        const auto c = static_cast<unsigned char>(s[i]);
        const char* entity = nullptr;
        if (c == '&')
            entity = "&amp;";
        else if (c == '<')
            entity = "&lt;";
        else if (c == '>')
            entity = "&gt;";
        else if (c == '"' && attribute)
            entity = "&quot;";
        else if (c == '_' && !attribute && begins_escape(s, i))
            entity = "_x005F_";
        else if (c < 0x20 && ((c != '\t' && c != '\n') || attribute)) {
            // A carriage return, 0x0D, picks hex[0] and hex[13] and gives "_x000D_". In attributes
            // tab and newline go this way too, as a parser would turn them into spaces.
            out.append(s, plain, i - plain);
            out += "_x00";
            out += hex[c >> 4];
            out += hex[c & 15];
            out += '_';
            plain = i + 1;
            continue;
        } else
            continue;
        out.append(s, plain, i - plain);
        out += entity;
        plain = i + 1;
    }
    out.append(s, plain, s.size() - plain);
}

}  // namespace

void append_cell_text(std::string& out, std::string_view s) {
    if (text::is_valid_utf8(s))
        append_escaped(out, s, false);
    else
        append_escaped(out, text::valid_utf8(s), false);
}

void append_attribute(std::string& out, std::string_view s) {
    if (text::is_valid_utf8(s))
        append_escaped(out, s, true);
    else
        append_escaped(out, text::valid_utf8(s), true);
}

void append_number(std::string& out, double v) {
    // The shortest form of a double takes at most 24 characters, as in -1.7976931348623157e+308,
    // so the conversion fits.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void append_number(std::string& out, std::int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace xlsx
