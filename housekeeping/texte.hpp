#pragma once
// The fixed words of the housekeeping list in de, nl and en, and its date texts.
#include <array>
#include <map>
#include <string>
#include <string_view>

#include "lib/text/date.hpp"

namespace housekeeping {

struct Texte {
    std::map<std::string, std::string, std::less<>> t;
    std::array<std::string, 7> wt;  // weekday abbreviations, Monday first
    // The text of a key every language has.
    const std::string& operator[](std::string_view key) const { return t.find(key)->second; }
};

// The texts of "de", "nl" or "en"; German for anything else.
const Texte& texte(std::string_view lang);

// The date in the language's format ("Mo 12.05.2025", "ma 12-05-2025", "Mon 05/12/2025");
// any other language writes German.
std::string datum_text(const text::Date& d, std::string_view lang, bool wt = true);

}  // namespace housekeeping
