#include "guests/such_datum.hpp"

#include <string>
#include <vector>

#include "lib/text/unicode.hpp"

namespace gaeste {

namespace {

// First three letters of the German, Dutch and English month names.
int monat_von(std::u32string_view drei) {
    static const std::vector<std::pair<std::u32string_view, int>> monate{
        {U"jan", 1}, {U"feb", 2},  {U"mär", 3},  {U"mar", 3},  {U"maa", 3},  {U"apr", 4},
        {U"mai", 5}, {U"mei", 5},  {U"may", 5},  {U"jun", 6},  {U"jul", 7},  {U"aug", 8},
        {U"sep", 9}, {U"okt", 10}, {U"oct", 10}, {U"nov", 11}, {U"dez", 12}, {U"dec", 12}};
    for (const auto& [k, m] : monate)
        if (k == drei) return m;
    return 0;
}

// Reads the whole query from left to right; each step consumes or fails.
struct Leser {
    std::u32string_view s;
    size_t p = 0;

    bool ende() const { return p == s.size(); }
    // Between `min` and `max` decimal digits (any script), as many as there are.
    std::optional<int> zahl(size_t min, size_t max) {
        size_t n = 0;
        long wert = 0;
        while (n < max && p + n < s.size() && text::digit_value(s[p + n]) >= 0)
            wert = wert * 10 + text::digit_value(s[p + n++]);
        if (n < min) return std::nullopt;
        p += n;
        return static_cast<int>(wert);
    }
    bool zeichen(std::u32string_view erlaubt) {
        if (p < s.size() && erlaubt.find(s[p]) != std::u32string_view::npos) return ++p, true;
        return false;
    }
};

bool ist_buchstabe(char32_t c) {
    return (c >= 'a' && c <= 'z') || c == U'ä' || c == U'ö' || c == U'ü';
}

// A run of digits stops at the first non-digit, so a bounded run that is followed by a
// digit cannot be part of a whole match.
bool ziffer_bei(const Leser& l) {
    return !l.ende() && text::digit_value(l.s[l.p]) >= 0;
}

std::optional<Zeitraum> tag(int y, int m, int d) {
    if (y < 1 || !text::Date::valid(y, m, d)) return std::nullopt;
    if (y == 9999 && m == 12 && d == 31) return std::nullopt;
    const text::Date von{y, m, d};
    return Zeitraum{von, von.plus_days(1)};
}

std::optional<Zeitraum> monat(int y, int m) {
    if (y < 1 || y > 9999 || m < 1 || m > 12) return std::nullopt;
    if (y == 9999 && m == 12) return std::nullopt;
    const text::Date von{y, m, 1};
    const text::Date bis = m == 12 ? text::Date{y + 1, 1, 1} : text::Date{y, m + 1, 1};
    return Zeitraum{von, bis};
}

// The month of two numbers: a is the month when it can be one, else b is.
std::optional<Zeitraum> monat_aus(int a, int b) {
    return a <= 12 ? monat(b, a) : monat(a, b);
}

}  // namespace

std::optional<Zeitraum> such_datum(std::string_view term) {
    const std::u32string t = text::to_u32(text::to_lower(text::strip(term)));
    const std::u32string_view s = t;

    // d.m.y with a year of two to four digits (two digits: this century).
    {
        Leser l{s};
        const auto d = l.zahl(1, 2);
        const bool p1 = d && !ziffer_bei(l) && l.zeichen(U".");
        const auto m = p1 ? l.zahl(1, 2) : std::nullopt;
        const bool p2 = m && !ziffer_bei(l) && l.zeichen(U".");
        const size_t vor = l.p;
        const auto y = p2 ? l.zahl(2, 4) : std::nullopt;
        if (y && l.ende()) return tag(l.p - vor == 2 ? *y + 2000 : *y, *m, *d);
    }
    // yyyy-mm-dd
    {
        Leser l{s};
        const auto y = l.zahl(4, 4);
        const auto m = y && l.zeichen(U"-") ? l.zahl(2, 2) : std::nullopt;
        const auto d = m && l.zeichen(U"-") ? l.zahl(2, 2) : std::nullopt;
        if (d && l.ende()) return tag(*y, *m, *d);
    }
    // m/yyyy or m.yyyy
    {
        Leser l{s};
        const auto a = l.zahl(1, 2);
        const auto b = a && !ziffer_bei(l) && l.zeichen(U"./") ? l.zahl(4, 4) : std::nullopt;
        if (b && l.ende()) return monat_aus(*a, *b);
    }
    // yyyy-m
    {
        Leser l{s};
        const auto a = l.zahl(4, 4);
        const auto b = a && l.zeichen(U"-") ? l.zahl(1, 2) : std::nullopt;
        if (b && l.ende()) return monat_aus(*a, *b);
    }
    // Month name (at least three letters), optional dot, blanks, four-digit year.
    {
        Leser l{s};
        while (!l.ende() && ist_buchstabe(s[l.p])) ++l.p;
        const size_t buchstaben = l.p;
        if (buchstaben >= 3) {
            l.zeichen(U".");
            const size_t vor = l.p;
            while (!l.ende() && text::is_space(s[l.p])) ++l.p;
            const auto y = l.p > vor ? l.zahl(4, 4) : std::nullopt;
            if (y && l.ende()) {
                const int m = monat_von(s.substr(0, 3));
                if (m == 0) return std::nullopt;
                return monat(*y, m);
            }
        }
    }
    return std::nullopt;
}

}  // namespace gaeste
