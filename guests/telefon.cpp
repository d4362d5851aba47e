/*
 * Picks phone numbers out of a cell's text and brings a single number into one form. Splitting
 * returns each piece as written, and normalising is a separate call per number. That call reduces
 * the text to ASCII digits, then decides from prefix, length or country whether a plus belongs in
 * front.
 */
#include "guests/telefon.hpp"

#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"

namespace gaeste_import {

namespace {

// From first to last digit a match spans at least seven characters, so 12345 alone is passed over.
const std::string_view TEL_RE = "[+*´`']*\\s*\\d[\\d ()/.\\-]{5,}\\d";

bool beginnt(std::string_view s, std::string_view mit) {
    return s.substr(0, mit.size()) == mit;
}

}  // namespace

std::vector<std::string> telefon_aufteilen(const Zelle& raw) {
    static const text::Regex kTel{TEL_RE};
    std::vector<std::string> nummern;
    const std::string text = clean(raw);  // the matches point into it
    for (const auto& t : kTel.finditer(text)) nummern.emplace_back(t.group());
    return nummern;
}

std::string telefon_norm(std::string_view nummer, const std::optional<std::string>& land) {
    static const text::Regex kInternational("^[+*´`']*\\s*\\+|^\\*");
    static const text::Regex kVerkehrsnull("^(31|49|32|43|41)0");
    const std::string roh(text::strip(nummer));
    bool plus = kInternational.match(roh).has_value();
    std::string d;
    for (size_t i = 0; i < roh.size();) {
        const int wert = text::digit_value(text::next_code_point(roh, i));
        if (wert >= 0) d += static_cast<char>('0' + wert);
    }
    if (beginnt(d, "00")) {
        d.erase(0, 2);
        plus = true;
    }
    if (!plus && !beginnt(d, "0")) {
        if ((beginnt(d, "31") && d.size() == 11) || (beginnt(d, "49") && d.size() >= 11) ||
            (beginnt(d, "1") && d.size() == 11) || beginnt(d, "599"))
            plus = true;
    }
    if (plus) {
        // Drops the zero written after a country code: "0049 (0)171 234567" is 490171234567 by now
        // and returns +49171234567.
        if (const auto t = kVerkehrsnull.match(d)) d.erase(t->end(1), 1);
        return "+" + d;
    }
    if (beginnt(d, "0") && land) {
        static const std::vector<std::pair<std::string_view, std::string_view>> kCodes = {
            {"Niederlande", "31"}, {"Deutschland", "49"}, {"Belgien", "32"},
            {"Österreich", "43"},  {"Schweiz", "41"},
        };
        // 0612345678 with Niederlande gives +31612345678; a country not in the table leaves the
        // digits unchanged.
        for (const auto& [l, code] : kCodes)
            if (l == *land) return "+" + std::string(code) + d.substr(1);
    }
    return d;
}

}  // namespace gaeste_import
