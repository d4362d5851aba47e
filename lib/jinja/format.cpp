// Python's printf-style ("%.2f" % x) and str.format ("{:>5}".format(x)) formatting.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "lib/jinja/internal.hpp"

namespace jinja {

namespace {

// Widths and precisions beyond these are refused; the number buffers below hold the widest
// double at kMaxPrecision decimals.
constexpr int kMaxWidth = 100000;
// The widest fixed output is 309 integer digits, a sign, a point and 100 decimals, 411 characters
// in all, so raising this limit means checking the 512-byte buffers in format_number as well.
constexpr int kMaxPrecision = 100;

[[noreturn]] void too_wide() {
    fail("format width or precision too large");
}

// Appends one decimal digit to n. The limit is tested after each digit, so n never grows past ten
// times the limit plus nine and a long run of digits cannot overflow the int. The caller must
// already have checked that digit is '0' to '9'.
int add_digit(int n, char digit, int limit) {
    n = n * 10 + (digit - '0');
    if (n > limit) too_wide();
    return n;
}

// One parsed conversion, filled by parse_spec for brace fields and by percent_format for % fields,
// then read by pad and format_number. A width or precision of -1 means not given, which differs
// from an explicit 0. A zero in align, group or type likewise means not given, and sign '-' marks
// negative numbers only.
struct Spec {
    char fill = ' ';
    char align = 0;  // < > ^ =
    char sign = '-';
    bool alt = false, zero = false;
    int width = -1, precision = -1;
    char group = 0;
    char type = 0;
};

// Fills body up to s.width, counting UTF-8 characters rather than bytes so that accented text
// lines up. Text that already reaches the width comes back unchanged, never cut. With no alignment
// given, numbers go right and text goes left.
std::string pad(std::string body, const Spec& s, bool numeric) {
    const long long len = static_cast<long long>(utf8_length(body));
    if (s.width < 0 || len >= s.width) return body;
    const size_t n = static_cast<size_t>(s.width - len);
    char align = s.align ? s.align : (numeric ? '>' : '<');
    char fill = s.fill;
    // The zero flag counts only for numbers without an explicit alignment. It then acts as '='
    // alignment with '0' as fill, so -42 at width 6 becomes -00042.
    if (s.zero && !s.align && numeric) {
        align = '=';
        fill = '0';
    }
    if (align == '<') return body + std::string(n, fill);
    if (align == '>') return std::string(n, fill) + body;
    // When the padding is odd, the extra fill character goes on the right: "ab" at width 5 gets
    // one before and two after.
    if (align == '^') return std::string(n / 2, fill) + body + std::string(n - n / 2, fill);
    // '=': padding after the sign
    size_t at = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
    // The hex prefix also stays in front of the fill, so 0xff zero-padded to width 8 becomes
    // 0x0000ff.
    if (body.compare(at, 2, "0x") == 0 || body.compare(at, 2, "0X") == 0) at += 2;
    return body.substr(0, at) + std::string(n, fill) + body.substr(at);
}

// Puts sep between groups of three in the leading run of digits and copies the rest untouched, so
// 1234567.89 becomes 1,234,567.89 and the decimals are never grouped.
std::string group_digits(const std::string& num, char sep) {
    // num: optional sign, digits, optional fraction/exponent
    size_t b = (num[0] == '-' || num[0] == '+' || num[0] == ' ') ? 1 : 0;
    size_t e = b;
    while (e < num.size() && std::isdigit(static_cast<unsigned char>(num[e]))) ++e;
    std::string ip = num.substr(b, e - b), g;
    for (size_t i = 0; i < ip.size(); ++i) {
        // The count runs from the right end: with 7 digits a separator goes before index 1 (6
        // left) and index 4 (3 left). The test on i keeps one from appearing at the very front.
        if (i && (ip.size() - i) % 3 == 0) g += sep;
        g += ip[i];
    }
    return num.substr(0, b) + g + num.substr(e);
}

// Adds the '+' or ' ' asked for by the sign flag. Negative values, including -0.0, already carry
// their minus in s, so they pass through unchanged. v is used only for its sign and may differ in
// size from what s shows.
std::string with_sign(std::string s, double v, char sign) {
    if (!(std::signbit(v)) && !std::isnan(v)) {
        if (sign == '+') return "+" + s;
        if (sign == ' ') return " " + s;
    }
    return s;
}

// Fixed notation with `prec` decimals when val * 10^prec is exactly a whole number below 1e15
// (money amounts and the like); null otherwise. Exact, so it agrees with printf.
char* exact_fixed(char* buf, double val, int prec) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (prec < 0 || prec > 8) return nullptr;
    const double p = kPow10[prec];
    const double r = val * p;
    // The product can look whole merely through rounding. For 0.1 with one decimal, r is exactly
    // 1, but the fused multiply-add returns the tiny rounding error, so the value is left to
    // to_chars. The negated comparison also sends NaN and infinity away. Below 1e15 each whole
    // number is exact in a double, and its digits fit the small arrays.
    if (!(std::fabs(r) < 1e15) || r != std::trunc(r) || std::fma(val, p, -r) != 0) return nullptr;
    char digits[24];
    char* d = digits;
    // At least one digit before the point.
    const auto u = static_cast<unsigned long long>(std::fabs(r));
    char tmp[24];
    const char* te = std::to_chars(tmp, tmp + sizeof tmp, u).ptr;
    // Left-pads to prec + 1 digits so that something stands before the point: 0.25 with two
    // decimals gives 25, then 025, then 0.25, while 12.5 gives 1250 and needs no padding.
    for (long long pad = prec + 1 - (te - tmp); pad > 0; --pad) *d++ = '0';
    d = std::copy(static_cast<const char*>(tmp), te, d);
    char* o = buf;
    // The sign is taken from val because u holds only the magnitude; this also keeps the minus of
    // -0.0.
    if (std::signbit(val)) *o++ = '-';
    o = std::copy(digits, d - prec, o);
    if (prec > 0) {
        *o++ = '.';
        o = std::copy(d - prec, d, o);
    }
    return o;
}

// Renders a number or boolean in three stages: digits with sign, then grouping, then padding.
// Integer codes demand an integer value and fail on a float. The other codes convert through
// to_double, so an integer under 'f' with one decimal turns 3 into 3.0.
std::string format_number(const Value& v, const Spec& sp) {
    const Json& j = v.json();
    char type = sp.type;
    if (!j.is_number() && !j.is_boolean()) fail("format requires a number, got " + v.str());
    const bool integral = is_int(j);
    // Without a type, integers print as decimal and floats take the 'r' branch, which uses
    // python_float unless a precision was given.
    if (type == 0) type = integral ? 'd' : 'r';
    std::string s;
    if (type == 'd' || type == 'n' || type == 'x' || type == 'X' || type == 'o' || type == 'b' ||
        type == 'c') {
        if (!integral)
            fail("unknown format code '" + std::string(1, type) + "' for object of type 'float'");
        const long long x = to_int(j);
        // Takes the magnitude in unsigned arithmetic because negating the smallest long long would
        // overflow. The buffer below is sized for the longest case: 64 binary digits, a
        // two-character prefix and the terminator.
        const unsigned long long ax =
            x < 0 ? 0ULL - static_cast<unsigned long long>(x) : static_cast<unsigned long long>(x);
        char buf[80];
        if (type == 'd' || type == 'n') std::snprintf(buf, sizeof buf, "%llu", ax);
        if (type == 'x') std::snprintf(buf, sizeof buf, sp.alt ? "0x%llx" : "%llx", ax);
        if (type == 'X') std::snprintf(buf, sizeof buf, sp.alt ? "0X%llX" : "%llX", ax);
        if (type == 'o') std::snprintf(buf, sizeof buf, sp.alt ? "0o%llo" : "%llo", ax);
        if (type == 'b') {
            std::string bits;
            // Bits are peeled off from the low end and put in front, so 5 yields 101. Zero never
            // enters the loop, hence the separate "0" afterwards.
            for (unsigned long long t = ax; t; t >>= 1)
                bits.insert(bits.begin(), char('0' + (t & 1)));
            if (bits.empty()) bits = "0";
            std::snprintf(buf, sizeof buf, "%s%s", sp.alt ? "0b" : "", bits.c_str());
        }
        if (type == 'c') {
            std::string out;
            out += char(x);
            return pad(out, sp, false);
        }
        s = buf;
        // The digits were written from the magnitude, so the minus is put back here. Otherwise 0.0
        // stands in as a non-negative value to let with_sign apply the sign flag.
        if (x < 0)
            s = "-" + s;
        else
            s = with_sign(s, 0.0, sp.sign);
    } else {
        const double d = to_double(j);
        if (type == 'r') {
            s = with_sign(python_float(d), d, sp.sign);
            if (sp.precision >= 0) {
                char buf[512];
                std::snprintf(buf, sizeof buf, "%.*g", sp.precision, d);
                s = with_sign(buf, d, sp.sign);
            }
        } else {
            const int prec = sp.precision < 0 ? 6 : sp.precision;
            char buf[512];
            double val = d;
            std::string suffix;
            char t = type;
            // A percentage is the value times 100 in fixed notation with the sign appended later,
            // so 0.25 with no decimals gives 25%. The suffix is added before padding and therefore
            // counts toward the width.
            if (type == '%') {
                val = d * 100;
                t = 'f';
                suffix = "%";
            }
            if (t != 'f' && t != 'F' && t != 'e' && t != 'E' && t != 'g' && t != 'G')
                fail("unknown format code '" + std::string(1, type) + "' for a number");
            // to_chars has no counterpart to the '#' flag, so that case goes through snprintf, as
            // do infinities, NaN and precisions above 60. Both formats take the precision as an
            // argument through '*'.
            if (sp.alt || !std::isfinite(val) || prec > 60) {
                const char f[] = {'%', '#', '.', '*', t, 0};
                const char g[] = {'%', '.', '*', t, 0};
                std::snprintf(buf, sizeof buf, sp.alt ? f : g, prec, val);
            } else {
                // to_chars with a precision is exact, like printf, and much faster.
                const auto fmt = (t == 'f' || t == 'F')   ? std::chars_format::fixed
                                 : (t == 'e' || t == 'E') ? std::chars_format::scientific
                                                          : std::chars_format::general;
                // Tries the cheap exact route first for fixed notation; a null result falls back
                // to to_chars. Neither writes a terminator, so one is added afterwards, and the
                // to_chars limit leaves a byte free for it.
                char* e = fmt == std::chars_format::fixed ? exact_fixed(buf, val, prec) : nullptr;
                if (!e)
                    e = std::to_chars(buf, buf + sizeof buf - 1, val, fmt,
                                      prec == 0 && fmt == std::chars_format::general ? 1 : prec)
                            .ptr;
                *e = 0;
                std::string_view body(buf, static_cast<size_t>(e - buf));
                if (fmt != std::chars_format::fixed) {
                    // printf writes at least two exponent digits
                    const size_t e = body.find('e');
                    if (e != std::string_view::npos && e + 3 == body.size()) {
                        // Turns an exponent such as 1e+5 into 1e+05. The result is built in a
                        // separate string because body is a view into buf, which is then
                        // overwritten.
                        std::string fixed(body.substr(0, e + 2));
                        fixed += '0';
                        fixed += body.back();
                        std::snprintf(buf, sizeof buf, "%s", fixed.c_str());
                    }
                }
                // to_chars writes lower case only. This must follow the exponent step above, which
                // searches for a lower-case 'e'.
                if (t == 'E' || t == 'G' || t == 'F')
                    for (char* c = buf; *c; ++c)
                        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
            }
            s = with_sign(std::string(buf) + suffix, d, sp.sign);
        }
    }
    // Grouping comes before padding so that the separators count toward the width.
    if (sp.group) s = group_digits(s, sp.group);
    return pad(s, sp, true);
}

// Reads the parts in fixed order: fill and alignment, sign, '#', '0', width, group, precision,
// type. For "*>+10,.2f" the fill is '*', the alignment '>', the width 10 and the precision 2,
// which turns 1234.5 into *+1,234.50. Anything left over after the type is an error.
Spec parse_spec(std::string_view f) {
    Spec s;
    size_t i = 0;
    auto is_align = [](char c) { return c == '<' || c == '>' || c == '^' || c == '='; };
    // The second character is tested first so that an alignment character can itself serve as
    // fill: "<>" means fill '<' and align right.
    if (f.size() >= 2 && is_align(f[1])) {
        s.fill = f[0];
        s.align = f[1];
        i = 2;
    } else if (!f.empty() && is_align(f[0])) {
        s.align = f[0];
        i = 1;
    }
    if (i < f.size() && (f[i] == '+' || f[i] == '-' || f[i] == ' ')) s.sign = f[i++];
    if (i < f.size() && f[i] == '#') {
        s.alt = true;
        ++i;
    }
    if (i < f.size() && f[i] == '0') {
        s.zero = true;
        ++i;
    }
    if (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) {
        s.width = 0;
        while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i])))
            s.width = add_digit(s.width, f[i++], kMaxWidth);
    }
    if (i < f.size() && (f[i] == ',' || f[i] == '_')) s.group = f[i++];
    if (i < f.size() && f[i] == '.') {
        ++i;
        // A point with no digits after it means precision 0, not the default.
        s.precision = 0;
        while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i])))
            s.precision = add_digit(s.precision, f[i++], kMaxPrecision);
    }
    if (i < f.size()) s.type = f[i++];
    if (i != f.size()) fail("invalid format specifier '" + std::string(f) + "'");
    return s;
}

// Applies one brace spec to a value. An empty spec gives the plain text. Numbers and booleans go
// to format_number unless the type is 's'; everything else is text, which accepts no type but 's'.
std::string format_value(const Value& v, std::string_view spec) {
    if (spec.empty()) return v.str();
    Spec sp = parse_spec(spec);
    if (v.is_data() && (v.json().is_number() || v.json().is_boolean()) && sp.type != 's') {
        if (v.json().is_boolean() && sp.type == 0) return pad(v.str(), sp, false);
        return format_number(v, sp);
    }
    if (sp.type != 0 && sp.type != 's')
        fail("unknown format code '" + std::string(1, sp.type) + "' for a string");
    std::string s = v.str();
    if (sp.precision >= 0) {
        const auto cs = utf8_chars(s);
        // For text the precision is a maximum length, counted in UTF-8 characters so that none is
        // split.
        if (static_cast<int>(cs.size()) > sp.precision) {
            std::string t;
            for (int k = 0; k < sp.precision; ++k) t += cs[k];
            s = t;
        }
    }
    return pad(s, sp, false);
}

}  // namespace

// Copies literal text and replaces each field in one pass. A field is resolved in steps: find the
// argument, follow its '.' and '[ ]' path, apply the '!' conversion, then format with the spec.
// Doubled braces stand for one literal brace.
std::string brace_format(std::string_view fmt, const Args& args) {
    std::string out;
    size_t auto_idx = 0;
    for (size_t i = 0; i < fmt.size(); ++i) {
        const char c = fmt[i];
        if (c == '}') {
            if (i + 1 < fmt.size() && fmt[i + 1] == '}')
                ++i;
            else
                fail("single '}' encountered in format string");
            out += '}';
            continue;
        }
        if (c != '{') {
            out += c;
            continue;
        }
        if (i + 1 < fmt.size() && fmt[i + 1] == '{') {
            out += '{';
            ++i;
            continue;
        }
        const size_t close = fmt.find('}', i);
        if (close == std::string_view::npos) fail("single '{' encountered in format string");
        std::string_view field = fmt.substr(i + 1, close - i - 1);
        i = close;
        std::string_view spec, conv;
        // The spec is split off before '!' is looked for, so a '!' inside the spec, for example as
        // fill, is not taken for a conversion.
        if (auto p = field.find(':'); p != std::string_view::npos) {
            spec = field.substr(p + 1);
            field = field.substr(0, p);
        }
        if (auto p = field.find('!'); p != std::string_view::npos) {
            conv = field.substr(p + 1);
            field = field.substr(0, p);
        }
        size_t end = 0;
        while (end < field.size() && field[end] != '.' && field[end] != '[') ++end;
        const std::string_view head = field.substr(0, end);
        Value v;
        if (head.empty()) {
            if (auto_idx >= args.pos.size()) fail("replacement index out of range for format");
            // Only empty field names advance this counter; numbered and named fields leave it
            // alone.
            v = args.pos[auto_idx++];
        } else if (std::isdigit(static_cast<unsigned char>(head[0]))) {
            const size_t k = std::stoul(std::string(head));
            if (k >= args.pos.size()) fail("replacement index out of range for format");
            v = args.pos[k];
        } else {
            const Value* f = args.find(head);
            if (!f) fail("missing format argument '" + std::string(head) + "'");
            v = *f;
        }
        while (end < field.size()) {
            if (field[end] == '.') {
                size_t e = end + 1;
                while (e < field.size() && field[e] != '.' && field[e] != '[') ++e;
                v = getattr_value(v, field.substr(end + 1, e - end - 1));
                end = e;
            } else {
                const size_t e = field.find(']', end);
                if (e == std::string_view::npos) fail("missing ']' in format string");
                const std::string key(field.substr(end + 1, e - end - 1));
                // A key of digits alone becomes an integer index and any other key a string, so
                // [2] picks by position and [name] by key.
                const bool digits =
                    !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
                v = getitem_value(v, digits ? Value(Json(std::stoll(key))) : Value(Json(key)));
                end = e + 1;
            }
        }
        // Both conversions leave a string, so the spec that follows is handled as text and a
        // numeric type code such as 'd' fails.
        if (conv == "r")
            v = Value(Json(v.is_undefined() ? std::string("Undefined") : python_repr(v.json())));
        if (conv == "s") v = Value(Json(v.str()));
        out += format_value(v, spec);
    }
    return out;
}

// Sorts the right-hand side into arguments: an array supplies one value per conversion, anything
// else is a single value. An object also serves as the mapping for %(key) lookups, and stays in
// the list so that a plain %s can print it whole. The mapping pointer refers into args, which must
// outlive the call.
std::string percent_format(std::string_view fmt, const Value& args) {
    std::vector<Value> pos;
    const Json* mapping = nullptr;
    if (args.is_data() && args.json().is_array()) {
        pos = to_list(args);
    } else if (args.is_data() && args.json().is_object()) {
        mapping = &args.json();
        pos.push_back(args);
    } else {
        pos.push_back(args);
    }
    return percent_format(fmt, pos, mapping);
}

std::string percent_format(std::string_view fmt, const std::vector<Value>& pos,
                           const Json* mapping) {
    size_t next = 0;
    std::string out;
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out += fmt[i];
            continue;
        }
        if (++i >= fmt.size()) fail("incomplete format");
        if (fmt[i] == '%') {
            out += '%';
            continue;
        }
        // Keeps a looked-up mapping value alive for this conversion, since vp may point to it.
        // Positional values are pointed to directly in pos.
        Value held;
        const Value* vp = nullptr;
        if (fmt[i] == '(') {
            const size_t e = fmt.find(')', i);
            if (e == std::string_view::npos || !mapping) fail("format requires a mapping");
            const std::string key(fmt.substr(i + 1, e - i - 1));
            auto it = mapping->find(key);
            if (it == mapping->end()) fail("format key '" + key + "' missing");
            held = Value(*it);
            vp = &held;
            i = e + 1;
        }
        Spec sp;
        // Flags may come in any order and may repeat. A '+' wins over a space wherever it stands.
        for (; i < fmt.size(); ++i) {
            const char f = fmt[i];
            if (f == '-')
                sp.align = '<';
            else if (f == '+')
                sp.sign = '+';
            else if (f == ' ') {
                if (sp.sign != '+') sp.sign = ' ';
            } else if (f == '0')
                sp.zero = true;
            else if (f == '#')
                sp.alt = true;
            else
                break;
        }
        // Reads a width or precision, either as digits or, for '*', from the next argument. Since
        // next moves on here, the order of calls matters: %*.*f with 8, 2 and 3.14159 takes the
        // width, the precision and then the value, giving 3.14 after four spaces. With neither
        // form present, target keeps what it had.
        auto take_num = [&](int& target, int limit) {
            if (i < fmt.size() && fmt[i] == '*') {
                if (next >= pos.size()) fail("not enough arguments for format string");
                const long long n = to_int(pos[next++].json());
                if (n > limit) too_wide();
                // The clamp to -1 matches the not-given mark and keeps a large negative number
                // from being narrowed badly; a negative precision thus selects the default.
                target = static_cast<int>(std::max(n, -1LL));
                ++i;
                return;
            }
            if (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) {
                target = 0;
                while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i])))
                    target = add_digit(target, fmt[i++], limit);
            }
        };
        take_num(sp.width, kMaxWidth);
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            // Set before the read so that a bare point, as in %.f, means no decimals.
            sp.precision = 0;
            take_num(sp.precision, kMaxPrecision);
        }
        while (i < fmt.size() && (fmt[i] == 'l' || fmt[i] == 'h' || fmt[i] == 'L')) ++i;
        if (i >= fmt.size()) fail("incomplete format");
        const char type = fmt[i];
        // The value is taken only after any '*' arguments, and not at all when a mapping key has
        // already supplied it.
        if (!vp) {
            if (next >= pos.size()) fail("not enough arguments for format string");
            vp = &pos[next++];
        }
        const Value& v = *vp;
        if (sp.align == '<') sp.zero = false;
        switch (type) {
            case 's':
            case 'r':
            case 'a': {
                std::string s = type == 's'
                                    ? v.str()
                                    : (v.is_undefined() ? "Undefined" : python_repr(v.json()));
                if (sp.precision >= 0) {
                    const auto cs = utf8_chars(s);
                    if (static_cast<int>(cs.size()) > sp.precision) {
                        std::string t;
                        for (int k = 0; k < sp.precision; ++k) t += cs[k];
                        s = t;
                    }
                }
                Spec ss = sp;
                ss.zero = false;
                // Text is right-aligned by default here, unlike in brace formatting, where pad
                // would put it left: %5s with "ab" gives three spaces and then ab.
                if (!ss.align) ss.align = '>';
                out += pad(s, ss, false);
                break;
            }
            case 'd':
            case 'i':
            case 'u': {
                if (!v.is_data() || !(v.json().is_number() || v.json().is_boolean()))
                    fail("%d format: a number is required, not " + v.str());
                Spec ns = sp;
                ns.type = 'd';
                ns.precision = -1;
                out += format_number(Value(Json(float_to_int(to_double(v.json())))), ns);
                break;
            }
            case 'x':
            case 'X':
            case 'o': {
                Spec ns = sp;
                ns.type = type;
                out += format_number(Value(Json(to_int(v.json()))), ns);
                break;
            }
            case 'c':
                out += v.is_string() ? v.string() : std::string(1, char(to_int(v.json())));
                break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G': {
                if (!v.is_data() || !(v.json().is_number() || v.json().is_boolean()))
                    fail("must be real number, not " + v.str());
                Spec ns = sp;
                ns.type = type;
                out += format_number(Value(Json(to_double(v.json()))), ns);
                break;
            }
            default:
                fail(std::string("unsupported format character '") + type + "'");
        }
    }
    // Leftover arguments are an error except with a mapping, whose keys need not all be used and
    // whose own entry in pos may stay untouched.
    if (!mapping && next < pos.size()) fail("not all arguments converted during string formatting");
    return out;
}

}  // namespace jinja
