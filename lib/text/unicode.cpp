/*
 * Works on UTF-8 text in two ways: ICU does case mapping, normalisation and character properties
 * on a UTF-16 copy or a single code point, while hand-written loops decode, encode, check and cut
 * the bytes directly. `next_code_point` is the common step of the forward walks, and because it
 * advances on bad input too, those loops end. `valid_utf8` uses the separate `utf8_sequence`,
 * which measures a whole broken sequence instead of a single byte. The functions share no state of
 * their own.
 */
#include "lib/text/unicode.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <stdexcept>

namespace text {

namespace {

// ICU replaces ill-formed bytes with U+FFFD here, so broken input does not survive the functions
// that go through this conversion unchanged.
icu::UnicodeString from_utf8(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string utf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Decides whether the case functions can skip the round trip through UTF-16.
bool ascii_only(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// The getter is passed in so that the four forms share the error handling. ICU owns the returned
// instance, so it is not deleted, and `err` is checked before `n` is used.
std::string normalize(std::string_view s, const icu::Normalizer2* (*get)(UErrorCode&)) {
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* n = get(err);
    if (U_FAILURE(err)) throw std::runtime_error("ICU normalizer unavailable");
    icu::UnicodeString out = n->normalize(from_utf8(s), err);
    if (U_FAILURE(err)) throw std::runtime_error("ICU normalization failed");
    return utf8(out);
}

}  // namespace

std::string to_lower(std::string_view s) {
    if (ascii_only(s)) {
        std::string r(s);
        for (char& c : r)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return r;
    }
    // The root locale keeps the result independent of the host's settings: "I" becomes "i" even on
    // a Turkish system.
    return utf8(from_utf8(s).toLower(icu::Locale::getRoot()));
}

std::string to_upper(std::string_view s) {
    if (ascii_only(s)) {
        std::string r(s);
        for (char& c : r)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return r;
    }
    return utf8(from_utf8(s).toUpper(icu::Locale::getRoot()));
}

std::string case_fold(std::string_view s) {
    // For pure ASCII, folding and lower-casing give the same result.
    if (ascii_only(s)) return to_lower(s);
    return utf8(from_utf8(s).foldCase(U_FOLD_CASE_DEFAULT));
}

// No normalisation takes place, so a precomposed "é" and an "e" with a combining accent compare as
// different.
bool equal_ignore_case(std::string_view a, std::string_view b) {
    return case_fold(a) == case_fold(b);
}

std::string nfc(std::string_view s) {
    return normalize(s, &icu::Normalizer2::getNFCInstance);
}
std::string nfd(std::string_view s) {
    return normalize(s, &icu::Normalizer2::getNFDInstance);
}
// The compatibility forms also replace presentation variants: the ligature U+FB01 becomes "fi",
// which `nfc` leaves alone.
std::string nfkc(std::string_view s) {
    return normalize(s, &icu::Normalizer2::getNFKCInstance);
}
std::string nfkd(std::string_view s) {
    return normalize(s, &icu::Normalizer2::getNFKDInstance);
}

int combining_class(char32_t c) {
    return u_getCombiningClass(static_cast<UChar32>(c));
}

bool is_white_space(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_space(char32_t c) {
    // The ASCII range is answered without ICU and is where the four extra separators are added.
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
    return is_white_space(c);
}

int digit_value(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    // U+0663 (Arabic-Indic three) gives 3, while superscript two is not of the category Nd and
    // gives -1.
    if (u_charType(static_cast<UChar32>(c)) != U_DECIMAL_DIGIT_NUMBER) return -1;
    return u_charDigitValue(static_cast<UChar32>(c));
}

bool is_alpha(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// Needs i < s.size(). The lead byte gives the number of continuation bytes and the first bits, and
// each further byte adds six: E2 82 AC goes 0x2, 0x82, 0x20AC, and i grows by 3.
char32_t next_code_point(std::string_view s, size_t& i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return ++i, c;
    int n = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0)
        n = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
        n = 2, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
        n = 3, cp = c & 0x07;
    else
        return ++i, 0xFFFD;
    for (int k = 1; k <= n; ++k) {
        // A cut or broken sequence consumes only its first byte, so a valid character right behind
        // it is still read.
        if (i + k >= s.size() || (b(i + k) & 0xC0) != 0x80) return ++i, 0xFFFD;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Smallest value for each count of continuation bytes, to reject overlong forms: C0 AF would
    // decode to 0x2F, below 0x80. Entry 0 only keeps the index aligned, as ASCII has already
    // returned.
    const char32_t min[] = {0, 0x80, 0x800, 0x10000};
    if (cp < min[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return ++i, 0xFFFD;
    i += n + 1;
    return cp;
}

// The inverse of the decoder: six bits go into each continuation byte and the rest into the lead
// byte, so U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

// Length of the valid sequence at s[i], or the length of its maximal invalid prefix as a
// negative number (at least one byte).
int utf8_sequence(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    int n;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    // C0 and C1 could only start overlong forms, and F5 upward would exceed U+10FFFF, so they end
    // in the -1 branch.
    if (c >= 0xC2 && c <= 0xDF)
        n = 1;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 2;
        // After E0 a second byte below A0 would be an overlong form.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 3;
        // F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within U+10FFFF.
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else
        return -1;
    for (int k = 1; k <= n; ++k) {
        // The k bytes accepted so far form the invalid prefix: E2 82 at the end of the text gives
        // -2.
        if (i + k >= s.size()) return -k;
        const unsigned char d = b(i + k);
        if (k == 1 ? (d < lo || d > hi) : (d & 0xC0) != 0x80) return -k;
    }
    return n + 1;
}

}  // namespace

std::string_view first_code_points(std::string_view s, size_t n) {
    size_t i = 0;
    for (; i < s.size() && n > 0; --n) next_code_point(s, i);
    return s.substr(0, i);
}

// Walks backwards without decoding: each round steps over continuation bytes to the lead byte, so
// the cut falls on a character boundary.
std::string_view last_code_points(std::string_view s, size_t n) {
    size_t i = s.size();
    for (; i > 0 && n > 0; --n) {
        --i;
        while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    }
    return s.substr(i);
}

std::string valid_utf8(std::string_view s) {
    if (is_valid_utf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    for (size_t i = 0; i < s.size();) {
        const int n = utf8_sequence(s, i);
        if (n > 0) {
            out.append(s.substr(i, static_cast<size_t>(n)));
            i += static_cast<size_t>(n);
        } else {
            // U+FFFD in UTF-8. "a", E2 82, "z" becomes "a", one U+FFFD, "z".
            out += "\xEF\xBF\xBD";
            i += static_cast<size_t>(-n);
        }
    }
    return out;
}

// Counts bad input byte by byte, unlike `valid_utf8`: a broken E2 82 gives two U+FFFD.
std::u32string to_u32(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) out += next_code_point(s, i);
    return out;
}

std::string to_utf8(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) append_utf8(out, c);
    return out;
}

std::string_view strip(std::string_view s) {
    size_t a = 0;
    while (a < s.size()) {
        // Decodes on a copy of the position, so `a` moves only once the character is known to be
        // white space.
        size_t j = a;
        if (!is_space(next_code_point(s, j))) break;
        a = j;
    }
    size_t e = s.size();
    while (e > a) {
        size_t k = e - 1;
        while (k > a && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
        size_t j = k;
        // The character must end exactly at `e`; otherwise the tail is malformed and is kept.
        if (!is_space(next_code_point(s, j)) || j != e) break;
        e = k;
    }
    return s.substr(a, e - a);
}

std::string stripped(std::string_view s) {
    return std::string(strip(s));
}

// Characters other than digits are copied as their original bytes, so invalid bytes pass through
// unchanged. A replaced digit shrinks to one byte, hence the input size suffices as capacity.
std::string ascii_digits(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t start = i;
        const char32_t c = next_code_point(s, i);
        const int d = c >= 0x80 ? digit_value(c) : -1;
        if (d >= 0)
            out += static_cast<char>('0' + d);
        else
            out.append(s.substr(start, i - start));
    }
    return out;
}

bool is_valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t n;
        uint32_t cp;
        if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        for (size_t k = 1; k <= n; ++k) {
            if (i + k >= s.size()) return false;
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Rejects overlong forms by value: E0 80 80 yields 0, below 0x800. Two-byte forms need no
        // such test because their lead byte starts at C2.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

}  // namespace text
