/*
 * Formats numbers, amounts, dates, times and meter values for German, Dutch and English; any other
 * language code is treated as German. Overloads taking a Wert first work out what the value holds
 * and then call the ones for plain doubles or dates. They differ on bad input: the number and
 * meter functions throw a Fehler, amounts become empty, and dates and times are printed unchanged.
 * Separators are written by hand, so the process locale plays no part.
 */
#include "language/format.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "core/fehler.hpp"
#include "language/parse.hpp"
#include "language/texte.hpp"
#include "lib/text/round.hpp"
#include "lib/text/unicode.hpp"

namespace i18n {

namespace {

// The values index MONATE and WOCHENTAGE, so the order here has to match the order of the rows
// there.
enum Sprache { DE, NL, EN };

Sprache sprache(std::string_view lang) {
    if (lang == "nl") return NL;
    if (lang == "en") return EN;
    return DE;
}

const std::vector<std::string> MONATE[3] = {
    {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober",
     "November", "Dezember"},
    {"januari", "februari", "maart", "april", "mei", "juni", "juli", "augustus", "september",
     "oktober", "november", "december"},
    {"January", "February", "March", "April", "May", "June", "July", "August", "September",
     "October", "November", "December"}};

const std::vector<std::string> WOCHENTAGE[3] = {
    {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"},
    {"maandag", "dinsdag", "woensdag", "donderdag", "vrijdag", "zaterdag", "zondag"},
    {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"}};

// The no-break space in UTF-8; it keeps amount and euro sign on one line.
constexpr const char* NBSP = "\xC2\xA0";

// Appends |x| with nd decimals and grouped integer digits; group and decimal
// separators as given.
void zahl_anhaengen(std::string& out, double a, int nd, char gruppe, char komma) {
    // Infinity and NaN have no digits to group. The sign is left to the callers, which pass the
    // absolute value.
    if (!std::isfinite(a)) {
        out += std::isnan(a) ? "nan" : "inf";
        return;
    }
    // Ties go to the even digit before printing. Above nine decimals this step is skipped and the
    // conversion below rounds alone.
    const double r = nd <= 9 ? text::round_half_even(a, nd) : a;
    // The largest double has 309 digits before the point, so up to 90 decimals fit as well.
    char buf[400];
    // to_chars needs no format string to parse: a page prints thousands of amounts
    auto [ende, fehler] = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, nd);
    // If the digits do not fit, format_to_n writes as many as the buffer holds and `ende` still
    // points into it.
    if (fehler != std::errc()) ende = fmt::format_to_n(buf, sizeof buf, "{:.{}f}", r, nd).out;
    const std::string_view s(buf, ende - buf);
    const size_t punkt = s.find('.');
    const size_t ganz = punkt == std::string_view::npos ? s.size() : punkt;
    for (size_t i = 0; i < ganz; ++i) {
        // A separator goes before a digit when the number of integer digits left divides by three.
        // For 1234567 that is at i = 1 and i = 4, giving 1.234.567; testing `i` first keeps 123456
        // from starting with a separator.
        if (i && (ganz - i) % 3 == 0) out += gruppe;
        out += s[i];
    }
    if (punkt != std::string_view::npos) {
        out += komma;
        out.append(s.substr(punkt + 1));
    }
}

// Value as a number for fmt_num and zaehler_format: nothing for nothing or "";
// numbers; plain decimal texts; anything else is the caller's error.
std::optional<double> zahl_oder_fehler(const Wert& v) {
    if (v.leer_oder_leertext()) return std::nullopt;
    // Booleans are let through as numbers too.
    if (v.ist_zahl() || v.art() == Wert::Art::wahr) return v.zahl();
    if (v.ist_text()) {
        if (auto x = dezimal_lesen(v.text())) return x;
        const std::string_view s = text::strip(v.text());
        // These spellings are matched in lower case only, after trimming; other words end in the
        // error below.
        if (s == "inf" || s == "+inf" || s == "infinity") return HUGE_VAL;
        if (s == "-inf" || s == "-infinity") return -HUGE_VAL;
    }
    throw Fehler("Der Wert „" + v.str() + "“ ist keine Zahl.");
}

// Always writes two digits for day and month; both paths give the same layout, and the slower one
// only serves values outside the ranges tested first.
std::string datum_kurz(const text::Date& d, Sprache s) {
    // Written digit by digit: pages print thousands of dates.
    if (d.y >= 0 && d.y <= 9999 && d.m >= 0 && d.m <= 99 && d.d >= 0 && d.d <= 99) {
        char t[10];
        const auto zwei = [](char* p, int v) {
            p[0] = static_cast<char>('0' + v / 10);
            p[1] = static_cast<char>('0' + v % 10);
        };
        // English puts the month first. 12 May 2025 becomes 05/12/2025, in Dutch 12-05-2025 and in
        // German 12.05.2025.
        const int erst = s == EN ? d.m : d.d, dann = s == EN ? d.d : d.m;
        const char trenn = s == NL ? '-' : s == EN ? '/' : '.';
        zwei(t, erst);
        t[2] = trenn;
        zwei(t + 3, dann);
        t[5] = trenn;
        zwei(t + 6, d.y / 100);
        zwei(t + 8, d.y % 100);
        // The array has no terminator, so the length must be passed along.
        return std::string(t, sizeof t);
    }
    char buf[32];
    char* e;
    switch (s) {
        case NL:
            e = fmt::format_to(buf, "{:02d}-{:02d}-{:04d}", d.d, d.m, d.y);
            break;
        case EN:
            e = fmt::format_to(buf, "{:02d}/{:02d}/{:04d}", d.m, d.d, d.y);
            break;
        default:
            e = fmt::format_to(buf, "{:02d}.{:02d}.{:04d}", d.d, d.m, d.y);
            break;
    }
    return std::string(buf, e);
}

// Strict "%Y-%m-%d" with one- or two-digit month and day.
std::optional<text::Date> iso_lesen(std::string_view s) {
    // Reads at most `max` digits from position `i`, moves `i` past them and reports whether at
    // least `min` were found. The cap also keeps the int from overflowing.
    auto zahl = [&](size_t& i, size_t min, size_t max, int& out) {
        size_t n = 0;
        int v = 0;
        while (i < s.size() && n < max && s[i] >= '0' && s[i] <= '9')
            v = v * 10 + (s[i++] - '0'), ++n;
        out = v;
        return n >= min;
    };
    size_t i = 0;
    text::Date d;
    // The bounds test must stay before s[i++], which reads the dash and steps over it in one go.
    if (!zahl(i, 4, 4, d.y) || i >= s.size() || s[i++] != '-') return std::nullopt;
    if (!zahl(i, 1, 2, d.m) || i >= s.size() || s[i++] != '-') return std::nullopt;
    // Demanding the end of the text refuses "2025-05-01T10:00", while "2025-5-1" is accepted.
    if (!zahl(i, 1, 2, d.d) || i != s.size()) return std::nullopt;
    // The digits alone would let 2025-02-30 through.
    if (!text::Date::valid(d.y, d.m, d.d)) return std::nullopt;
    return d;
}

}  // namespace

const std::vector<std::string>& monate(std::string_view lang) {
    return MONATE[sprache(lang)];
}
const std::vector<std::string>& wochentage(std::string_view lang) {
    return WOCHENTAGE[sprache(lang)];
}

std::string fmt_num(double x, int nachkomma, std::string_view lang) {
    std::string out;
    // signbit also catches -0.0, which a comparison with zero would miss; NaN never gets a sign.
    if (std::signbit(x) && !std::isnan(x)) out += '-';
    if (sprache(lang) == EN)
        zahl_anhaengen(out, std::fabs(x), nachkomma, ',', '.');
    else
        zahl_anhaengen(out, std::fabs(x), nachkomma, '.', ',');
    return out;
}

std::string fmt_num(const Wert& v, int nachkomma, std::string_view lang) {
    const auto x = zahl_oder_fehler(v);
    return x ? fmt_num(*x, nachkomma, lang) : std::string();
}

std::string fmt_eur(double x, std::string_view lang) {
    std::string out;
    out.reserve(24);
    eur_anhaengen(out, x, lang);
    return out;
}

// Appends without clearing `out`, so several amounts can go into one string. The minus stands
// before everything else: -1234.5 gives "-€1,234.50" in English, while German puts the sign of the
// currency last, "-1.234,50 €".
void eur_anhaengen(std::string& out, double x, std::string_view lang) {
    if (x < 0) out += '-';
    const double a = std::fabs(x);
    switch (sprache(lang)) {
        case EN:
            out += "€";
            zahl_anhaengen(out, a, 2, ',', '.');
            break;
        case NL:
            out += "€";
            out += NBSP;
            zahl_anhaengen(out, a, 2, '.', ',');
            break;
        default:
            zahl_anhaengen(out, a, 2, '.', ',');
            out += NBSP;
            out += "€";
    }
}

// Unlike fmt_num, unreadable text gives an empty result and no error.
std::string fmt_eur(const Wert& v, std::string_view lang) {
    if (v.ist_zahl() || v.art() == Wert::Art::wahr) return fmt_eur(v.zahl(), lang);
    if (v.ist_text())
        if (auto x = dezimal_lesen(v.text())) return fmt_eur(*x, lang);
    return "";
}

// Text is not trimmed here, so a leading blank already makes it no date.
std::optional<text::Date> als_datum(const Wert& v) {
    if (v.ist_datum()) return v.datum();
    if (v.ist_text()) return iso_lesen(v.text());
    return std::nullopt;
}

std::string fmt_date(const text::Date& d, std::string_view lang) {
    return datum_kurz(d, sprache(lang));
}

std::string fmt_date(const Wert& v, std::string_view lang) {
    if (v.ist_datum()) return datum_kurz(v.datum(), sprache(lang));
    if (const auto d = als_datum(v)) return datum_kurz(*d, sprache(lang));
    // A text that is no date, such as "Mai 2025", is shown as it was entered.
    return v.leer_oder_leertext() ? std::string() : v.str();
}

// Keeps the German order whatever the page language; 2025 is cut to 25.
std::string fmt_date_kurz(const text::Date& d) {
    return fmt::format("{:02d}.{:02d}.{:02d}", d.d, d.m, d.y % 100);
}

std::string fmt_tag_monat(const text::Date& d) {
    return fmt::format("{:02d}.{:02d}.", d.d, d.m);
}

std::string fmt_date_long(const Wert& v, std::string_view lang) {
    const auto d = als_datum(v);
    if (!d) return v.leer_oder_leertext() ? std::string() : v.str();
    const Sprache s = sprache(lang);
    // weekday() counts from Monday as 0, while months count from 1 and need the shift below.
    const std::string& wt = WOCHENTAGE[s][d->weekday()];
    const std::string& mo = MONATE[s][d->m - 1];
    // For 12 May 2025 the three forms are "Monday, May 12, 2025", "maandag 12 mei 2025" and
    // "Montag, 12. Mai 2025".
    switch (s) {
        case EN:
            return fmt::format("{}, {} {}, {:04d}", wt, mo, d->d, d->y);
        case NL:
            return fmt::format("{} {} {} {:04d}", wt, d->d, mo, d->y);
        default:
            return fmt::format("{}, {}. {} {:04d}", wt, d->d, mo, d->y);
    }
}

std::string fmt_time(const Wert& hhmm, std::string_view lang) {
    const std::string s(hhmm.leer() ? std::string_view()
                                    : text::strip(hhmm.ist_text() ? hhmm.text() : hhmm.str()));
    // Only English rewrites the time; the others get the trimmed text back without any check.
    if (sprache(lang) != EN) return s;
    // "%H:%M": hour 0..23 and minute 0..59, one or two digits each.
    int h = 0, m = 0;
    size_t i = 0, n = 0;
    while (i < s.size() && n < 2 && s[i] >= '0' && s[i] <= '9') h = h * 10 + (s[i++] - '0'), ++n;
    if (!n || i >= s.size() || s[i++] != ':') return s;
    n = 0;
    while (i < s.size() && n < 2 && s[i] >= '0' && s[i] <= '9') m = m * 10 + (s[i++] - '0'), ++n;
    // Anything after the minutes or out of range leaves the text alone, so "14:30:00" and "24:00"
    // come back unchanged.
    if (!n || i != s.size() || h > 23 || m > 59) return s;
    // Hours 0 and 12 both show as 12: "00:05" becomes "12:05 AM" and "14:30" becomes "2:30 PM".
    const int h12 = h % 12 == 0 ? 12 : h % 12;
    return fmt::format("{}:{:02d} {}", h12, m, h < 12 ? "AM" : "PM");
}

std::string eur(const Wert& v, std::string_view lang) {
    return fmt_eur(v, lang);
}
std::string num(const Wert& v, int nachkomma, std::string_view lang) {
    return fmt_num(v, nachkomma, lang);
}
std::string de(const Wert& v) {
    return fmt_date(v, "de");
}
std::string datum_lang(const Wert& v, std::string_view lang) {
    return fmt_date(v, lang);
}

// Prints up to three decimals with a comma and no grouping: 1234.5 runs through "1234.500" to
// "1234,5", and 1200 ends as "1200".
std::string zaehler_format(const Wert& v) {
    const auto x = zahl_oder_fehler(v);
    if (!x) return "";
    const double r = std::isfinite(*x) ? text::round_half_even(*x, 3) : *x;
    char buf[400];
    const auto [ende, fehler] =
        std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 3);
    std::string s = fehler == std::errc() ? std::string(buf, ende) : fmt::format("{:.3f}", r);
    // Zeros may go only when there is a decimal point; otherwise 1200 could lose digits that
    // count.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    // The comma comes last, because the trimming above looks for the point.
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

}  // namespace i18n
