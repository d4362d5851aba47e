/*
 * Turns typed or stored text into dates, numbers, amounts, JSON and the list of booking years. The
 * number readers first rewrite their input to plain decimal notation and then share dezimal_lesen,
 * which checks the whole text before converting it. They differ in how they treat a lone point:
 * fnum reads "1.234" as 1.234, betrag_zahl as 1234. The date overloads end in the string_view one,
 * which relies on als_datum. Unreadable numbers come back as nothing, whereas unreadable dates and
 * years throw Fehler.
 */
#include "language/parse.hpp"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/datenbank.hpp"
#include "core/fehler.hpp"
#include "language/format.hpp"
#include "lib/text/unicode.hpp"

namespace i18n {

namespace {

// Accepts ASCII digits alone, independent of the locale. The number readers therefore run
// text::ascii_digits over their input before digits are tested here.
bool ziffer(char c) {
    return c >= '0' && c <= '9';
}

// "\d{1,3}(\.\d{3})+(,\d+)?" over the whole text.
bool tausender_muster(std::string_view s) {
    // The leading group is limited to three digits, so n stops at 3 and a fourth digit fails the
    // next test: "1234.567" is not a grouped number, "123.456" is.
    size_t i = 0, n = 0;
    while (i < s.size() && ziffer(s[i]) && n < 3) ++i, ++n;
    if (!n || (i < s.size() && ziffer(s[i]))) return false;
    size_t gruppen = 0;
    // A group is a point and three digits at i to i + 3, so i + 3 must be a valid index before the
    // characters are looked at. For "1.234" i is 1, 4 is less than the size 5, and i moves to 5,
    // the end.
    while (i + 3 < s.size() + 0 && s[i] == '.' && ziffer(s[i + 1]) && ziffer(s[i + 2]) &&
           ziffer(s[i + 3])) {
        i += 4;
        ++gruppen;
        // A fourth digit after a point breaks the grouping, as in "1.2345".
        if (i < s.size() && ziffer(s[i])) return false;
    }
    // Without a group there is nothing to tell thousands from decimals, so "12,5" and "123" are
    // left to the ordinary reading.
    if (!gruppen) return false;
    if (i == s.size()) return true;
    if (s[i] != ',') return false;
    ++i;
    // A comma must be followed by a decimal digit: "1.234," does not match.
    if (i == s.size()) return false;
    while (i < s.size() && ziffer(s[i])) ++i;
    return i == s.size();
}

std::string ersetze(std::string s, char von, char nach) {
    for (char& c : s)
        if (c == von) c = nach;
    return s;
}

std::string ohne(std::string_view s, char weg) {
    std::string r;
    r.reserve(s.size());
    for (char c : s)
        if (c != weg) r += c;
    return r;
}

}  // namespace

// Walks sign, digits, point and exponent by hand before from_chars sees the text. from_chars alone
// would accept words such as "inf" and would stop quietly at the first foreign character, so
// "12abc" would read as 12.
std::optional<double> dezimal_lesen(std::string_view roh) {
    const std::string s = text::ascii_digits(text::strip(roh));
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // from_chars does not accept a leading plus sign, so conversion starts after the sign, which
    // is put back at the end.
    const size_t zahl_anfang = i;
    size_t vor = 0, nach = 0;
    while (i < s.size() && ziffer(s[i])) ++i, ++vor;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && ziffer(s[i])) ++i, ++nach;
    }
    // One digit on either side of the point is enough: ".5" and "5." pass, "." and a bare sign do
    // not.
    if (!vor && !nach) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp = 0;
        while (i < s.size() && ziffer(s[i])) ++i, ++exp;
        // An exponent mark needs digits of its own, otherwise "1e" would be converted as 1 with
        // the rest ignored.
        if (!exp) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    double x = 0;
    const char* anfang = s.data() + zahl_anfang;
    const auto r = std::from_chars(anfang, s.data() + s.size(), x);
    // from_chars reports the same error for too large and too small and leaves x unchanged, so
    // strtod decides between them: "1e999" gives nothing, "1e-999" gives 0.
    if (r.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero (as the decimal reading of the platform does); overflow is not
        // finite.
        if (std::fabs(std::strtod(anfang, nullptr)) == HUGE_VAL) return std::nullopt;
        x = 0;
    } else if (r.ec != std::errc()) {
        return std::nullopt;
    }
    if (!std::isfinite(x)) return std::nullopt;
    // Reading s[0] is valid here because at least one digit was counted above. x was converted
    // without its sign, so "-2.5" arrives as 2.5 and leaves as -2.5.
    return s[0] == '-' ? -x : x;
}

// The other overloads forward to this one, so the accepted notation is settled in als_datum alone.
// The error message quotes the text as given.
text::Date pdate(std::string_view s) {
    if (const auto d = als_datum(Wert(s))) return *d;
    throw Fehler("Ungültiges Datum: „" + std::string(s) + "“.");
}

text::Date pdate(const std::string& s) {
    return pdate(std::string_view(s));
}
text::Date pdate(const char* s) {
    // A string_view must not be built from a null pointer; null becomes the empty text and fails
    // like other unreadable dates.
    return pdate(std::string_view(s ? s : ""));
}

// A stored value that is not text is refused outright, even a number; it is not converted to text
// and tried as a date.
text::Date pdate(const sql::Value& v) {
    if (v.is_text()) return pdate(std::string_view(v.text()));
    throw Fehler("Ungültiges Datum: „" + v.str() + "“.");
}

long nights(const sql::Row& b) {
    // Subtracts day numbers, so month and year ends need no special care: arrival 2025-01-30 and
    // departure 2025-02-02 give 3. A departure before the arrival gives a negative result, which
    // callers must expect.
    return pdate(b["abreise"]).days() - pdate(b["anreise"]).days();
}

// Nothing, numeric zero and false count as "not filled in", while other non-text values throw. The
// text "0" is different from the number 0: it is read and gives 0.
std::optional<double> fnum(const Wert& v) {
    if (v.leer() || (v.ist_zahl() && v.zahl() == 0) || (v.art() == Wert::Art::wahr && !v.zahl()))
        return std::nullopt;
    if (!v.ist_text()) throw Fehler("Eine Zahl wurde als Text erwartet.");
    // Commas become points without removing group marks, so "12,5" gives 12.5, but "1.234,5" turns
    // into "1.234.5" and is unreadable.
    const std::string s = ersetze(std::string(text::strip(v.text())), ',', '.');
    if (s.empty()) return std::nullopt;
    return dezimal_lesen(s);
}

double fnum(const Wert& v, double standard) {
    // The default also replaces a numeric zero, since the reader above returns nothing for it; the
    // text "0" still yields 0.
    return fnum(v).value_or(standard);
}

// Works in a fixed order: drop euro signs and blanks, map digits to ASCII, decide which separator
// groups and which marks decimals, then hand a plain number to dezimal_lesen. A numeric value
// takes the same path through its text form, and numeric zero leaves s empty and so gives nothing.
std::optional<double> betrag_zahl(const Wert& v) {
    std::string s;
    if (v.ist_text())
        s = v.text();
    else if (!v.leer() && v.zahl() != 0)
        s = v.str();
    s = std::string(text::strip(s));
    std::string ohne_euro;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 3, "€") == 0) {
            // The euro sign takes three bytes in UTF-8; two are skipped here and the loop's own
            // ++i skips the third.
            i += 2;
            continue;
        }
        if (s[i] != ' ') ohne_euro += s[i];
    }
    s = text::ascii_digits(ohne_euro);
    if (s.empty()) return std::nullopt;
    // Both positions belong to s as it stands now and must be compared before characters are
    // removed from it.
    const size_t komma = s.rfind(','), punkt = s.rfind('.');
    // Tested first because a point with exactly three digits after it means thousands here:
    // "1.234" becomes "1234", whereas "12.5" does not match and keeps its point as the decimal
    // mark.
    if (tausender_muster(s)) {
        s = ohne(s, '.');
    } else if (komma != std::string::npos && punkt != std::string::npos) {
        // The later separator is the decimal one: "1.234,56" and "1,234.56" both mean 1234.56.
        s = punkt > komma ? ohne(s, ',') : ohne(s, '.');
    }
    // What is left holds at most a decimal mark in readable input, so a comma can become a point:
    // "12,5" gives 12.5. Repeated marks such as "1,234,567" become "1.234.567", which
    // dezimal_lesen rejects.
    return dezimal_lesen(ersetze(s, ',', '.'));
}

// Parsing runs with exceptions switched off, so malformed text comes back as a discarded value and
// is swapped for an empty object. Valid JSON is returned as it is and may be an array or a plain
// value, so callers that need an object must check.
nlohmann::ordered_json fromjson(const Wert& v) {
    if (!v.ist_text()) return nlohmann::ordered_json::object();
    auto j = nlohmann::ordered_json::parse(v.text(), nullptr, false);
    if (j.is_discarded()) return nlohmann::ordered_json::object();
    return j;
}

// Takes the earliest arrival and latest departure as text; with year-first dates the text order is
// also the date order. With a first arrival in 2023, a last departure in 2026 and the current year
// 2025, the result is 2026, 2025, 2024, 2023.
std::vector<int> buchungsjahre() {
    // the first four characters of the least text are the least of the first four: each
    // end is read from its date index instead of from every stay
    const auto r = kern::q1(
        "SELECT (SELECT substr(x,1,4) FROM (SELECT MIN(anreise) x FROM bookings)) a, "
        "(SELECT substr(x,1,4) FROM (SELECT MAX(abreise) x FROM bookings)) b");
    const int jetzt = text::today().y;
    auto jahr = [](const sql::Value& v) {
        const std::string s = v.str();
        int y = 0;
        const std::string_view t = text::strip(s);
        const auto res = std::from_chars(t.data(), t.data() + t.size(), y);
        // The whole trimmed text must have been consumed, otherwise "20x5" would pass as the year
        // 20.
        if (res.ec != std::errc() || res.ptr != t.data() + t.size())
            throw Fehler("Ungültiges Jahr in den Buchungen: „" + s + "“.");
        return y;
    };
    // MIN and MAX over an empty table yield NULL rather than no row, so the emptiness of each
    // value is tested as well as the presence of the row.
    const bool hat_a = r && !(*r)["a"].str().empty();
    const bool hat_b = r && !(*r)["b"].str().empty();
    const int von = hat_a ? jahr((*r)["a"]) : jetzt;
    // The upper end never falls below the current year, but the lower end is not pulled down to
    // it: if the earliest arrival lies in a later year, the list starts there and lacks the
    // current year.
    const int bis = std::max(jetzt, hat_b ? jahr((*r)["b"]) : jetzt);
    std::vector<int> jahre;
    for (int y = bis; y >= von; --y) jahre.push_back(y);
    return jahre;
}

}  // namespace i18n
