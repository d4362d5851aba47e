#include "documents/gast_anzeige.hpp"

#include "lib/text/unicode.hpp"

namespace dokumente {

const text::Regex MICAZU_NAME(R"(^\s*(?:Boeking|Booking|Buchung)\b.*?\b(?:door|by|von)\s+)",
                              text::IGNORECASE);

namespace {

// Most names cannot carry the prefix: their first non-blank character is an ASCII
// character other than b. Saves the pattern run in searches over many bookings.
bool kann_praefix_haben(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80) return true;
        if (!text::is_space(c)) return c == 'b' || c == 'B';
    }
    return false;
}

}  // namespace

std::string_view gast_anzeige_teil(std::string_view name) {
    std::string_view rest = name;
    if (kann_praefix_haben(name))
        if (const auto m = MICAZU_NAME.match(name)) rest = name.substr(m->end());
    const std::string_view kurz = text::strip(rest);
    return kurz.empty() ? name : kurz;
}

std::string gast_anzeige(std::string_view name) {
    return std::string(gast_anzeige_teil(name));
}

}  // namespace dokumente
