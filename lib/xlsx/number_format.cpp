#include "lib/xlsx/number_format.hpp"

#include <cctype>

namespace xlsx {

namespace {

// "[h]", "[hh]", "[m]", "[mm]", "[s]", "[ss]" in any letter case: elapsed time.
bool elapsed_bracket(std::string_view s) {
    if (s.size() < 3 || s.size() > 4) return false;
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[1])));
    if (c != 'h' && c != 'm' && c != 's') return false;
    if (s.size() == 4 && std::tolower(static_cast<unsigned char>(s[2])) != c) return false;
    return true;
}

}  // namespace

FormatKind format_kind(std::string_view code) {
    // Only the first section (positive numbers) decides.
    const auto semi = code.find(';');
    if (semi != std::string_view::npos) code = code.substr(0, semi);
    bool date = false;
    bool elapsed = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {  // literal text
            const auto end = code.find('"', i + 1);
            if (end == std::string_view::npos) break;
            i = end;
        } else if (c == '\\' || c == '_' || c == '*') {  // escaped, padding, fill character
            ++i;
        } else if (c == '[') {  // colour, locale, condition, or elapsed time
            const auto end = code.find(']', i);
            if (end == std::string_view::npos) break;
            if (elapsed_bracket(code.substr(i, end - i + 1))) elapsed = date = true;
            i = end;
        } else {
            const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 's') date = true;
        }
    }
    if (elapsed) return FormatKind::Elapsed;
    return date ? FormatKind::Date : FormatKind::Number;
}

FormatKind builtin_format_kind(int id) {
    if ((id >= 14 && id <= 22) || id == 45 || id == 47) return FormatKind::Date;
    if (id == 46) return FormatKind::Elapsed;
    // Ids of the East Asian date formats, which the styles part may leave unnamed.
    if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return FormatKind::Date;
    return FormatKind::Number;
}

}  // namespace xlsx
