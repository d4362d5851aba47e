/*
 * Fills brace patterns in the style of Python's str.format. walk splits a pattern into literals
 * and fields and hands them to callbacks, so brace_format and placeholder_names share one parser
 * and its brace errors. For each field brace_format looks the value up by name, and format_value
 * parses the spec and picks integer, float or text formatting by the JSON type. The numeric paths
 * build the digits without a sign and leave sign, fill and alignment to pad.
 */
#include "lib/text/brace_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "lib/text/round.hpp"

namespace text {

namespace {

using json = nlohmann::ordered_json;

// A parsed format spec. Precision -1 and type 0 mean "not given" and let each kind of value choose
// its own default.
struct Spec {
    char fill = ' ';
    char align = 0;  // '<', '>', '=', '^' or 0 for the default of the value's kind
    char sign = '-';
    bool alt = false;
    int width = 0;
    char grouping = 0;
    int precision = -1;
    char type = 0;
};

bool is_align(char c) {
    return c == '<' || c == '>' || c == '=' || c == '^';
}

// Reads the optional parts in fixed order: fill and align, sign, '#', '0', width, grouping,
// precision, type. Anything left after the one type character is an error. For example "*>+8,.2f"
// gives fill '*', align '>', sign '+', width 8, grouping ',', precision 2 and type 'f'.
Spec parse_spec(std::string_view s) {
    Spec sp;
    size_t i = 0;
    // The second character is tested first so that an align character can itself be the fill:
    // "<>5" fills with '<' and aligns right.
    if (s.size() >= 2 && is_align(s[1])) {
        sp.fill = s[0];
        sp.align = s[1];
        i = 2;
    } else if (!s.empty() && is_align(s[0])) {
        sp.align = s[0];
        i = 1;
    }
    if (i < s.size() && (s[i] == '+' || s[i] == '-' || s[i] == ' ')) sp.sign = s[i++];
    if (i < s.size() && s[i] == '#') sp.alt = true, ++i;
    if (i < s.size() && s[i] == '0') {
        // Without an explicit alignment a leading zero puts zeros between sign and digits: "05"
        // turns -3 into -0003.
        if (!sp.align) sp.fill = '0', sp.align = '=';
        ++i;
    }
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') sp.width = sp.width * 10 + (s[i++] - '0');
    if (i < s.size() && (s[i] == ',' || s[i] == '_')) sp.grouping = s[i++];
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (i >= s.size() || s[i] < '0' || s[i] > '9')
            throw FormatError("Format specifier missing precision");
        sp.precision = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            sp.precision = sp.precision * 10 + (s[i++] - '0');
    }
    if (i < s.size()) sp.type = s[i++];
    if (i != s.size()) throw FormatError("Invalid format specifier");
    return sp;
}

size_t utf8_length(std::string_view s) {
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts code
    // points.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// The sign, with a prefix such as 0x, stays apart from the body so that '=' can put the fill
// between them. Width counts code points, and a text that already fills it is returned whole,
// never cut.
std::string pad(std::string body, std::string_view sign, const Spec& sp, char default_align) {
    const char align = sp.align ? sp.align : default_align;
    const size_t len = utf8_length(body) + sign.size();
    if (static_cast<size_t>(sp.width) <= len) return std::string(sign) + body;
    const size_t n = sp.width - len;
    const std::string fill(1, sp.fill);
    auto rep = [&](size_t k) {
        std::string r;
        for (size_t j = 0; j < k; ++j) r += fill;
        return r;
    };
    switch (align) {
        case '<':
            return std::string(sign) + body + rep(n);
        case '^':
            // With an odd remainder the extra fill goes to the right: "ab" centred in 5 gets one
            // before and two after.
            return rep(n / 2) + std::string(sign) + body + rep(n - n / 2);
        case '=':
            return std::string(sign) + rep(n) + body;
        default:
            return rep(n) + std::string(sign) + body;
    }
}

std::string group_digits(const std::string& digits, char sep) {
    // digits: integer part, possibly followed by '.'/'e' and more
    size_t end = 0;
    while (end < digits.size() && digits[end] >= '0' && digits[end] <= '9') ++end;
    std::string head = digits.substr(0, end);
    std::string out;
    for (size_t i = 0; i < head.size(); ++i) {
        // A separator goes before a digit when a multiple of three digits remains, but not before
        // the first: 1234567 gets them at i = 1 and i = 4, giving 1,234,567.
        if (i && (head.size() - i) % 3 == 0) out += sep;
        out += head[i];
    }
    return out + digits.substr(end);
}

std::string printf_double(const char* conv, int precision, double x) {
    char buf[512];
    const std::string f = std::string("%.*") + conv;
    std::snprintf(buf, sizeof buf, f.c_str(), precision, x);
    return buf;
}

std::string format_float(double x, const Spec& sp) {
    if (sp.alt && !sp.type) throw FormatError("Alternate form not supported here");
    // signbit also sees the minus of -0.0, which x < 0 would miss. The digits are then made from
    // the absolute value.
    const bool neg = std::signbit(x);
    const double a = std::fabs(x);
    std::string body;
    if (std::isinf(a) || std::isnan(a)) {
        body = std::isnan(a) ? "nan" : "inf";
        if (sp.type == 'F' || sp.type == 'E' || sp.type == 'G')
            body = std::isnan(a) ? "NAN" : "INF";
        if (sp.type == '%') body += '%';
    } else {
        switch (sp.type) {
            case 'f':
            case 'F': {
                const int p = sp.precision < 0 ? 6 : sp.precision;
                // Up to nine decimals the value goes through round_half_even before printing;
                // beyond that snprintf does the rounding alone.
                body = printf_double("f", p, p <= 9 ? round_half_even(a, p) : a);
                break;
            }
            case '%': {
                const int p = sp.precision < 0 ? 6 : sp.precision;
                body = printf_double("f", p, a * 100) + "%";
                break;
            }
            case 'e':
            case 'E':
                body = printf_double(sp.type == 'e' ? "e" : "E",
                                     sp.precision < 0 ? 6 : sp.precision, a);
                break;
            case 'g':
            case 'G':
            case 'n': {
                // Precision counts significant digits here, and 0 is treated as 1.
                const int p = sp.precision < 0 ? 6 : (sp.precision == 0 ? 1 : sp.precision);
                body = printf_double(sp.type == 'G' ? "G" : "g", p, a);
                break;
            }
            case 0: {
                if (sp.precision < 0) {
                    body = py_float_repr(a);
                } else {
                    body = printf_double("g", sp.precision == 0 ? 1 : sp.precision, a);
                    // Without a type the result must still look like a float: 2.0 with ".3" comes
                    // out of %g as "2" and becomes "2.0".
                    if (body.find_first_of(".e") == std::string::npos) body += ".0";
                }
                break;
            }
            default:
                throw FormatError(std::string("Unknown format code '") + sp.type + "' for float");
        }
        if (sp.grouping) body = group_digits(body, sp.grouping);
    }
    std::string sign;
    if (neg)
        sign = "-";
    else if (sp.sign == '+')
        sign = "+";
    else if (sp.sign == ' ')
        sign = " ";
    return pad(body, sign, sp, '>');
}

// Float types send the integer through format_float, so 3 with ".1f" prints 3.0. The other types
// print the magnitude in the chosen base and hand sign and prefix to pad.
std::string format_int(long long v, const Spec& sp) {
    switch (sp.type) {
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case '%':
            return format_float(static_cast<double>(v), sp);
        case 0:
        case 'd':
        case 'n':
        case 'x':
        case 'X':
        case 'o':
        case 'b':
            break;
        default:
            throw FormatError(std::string("Unknown format code '") + sp.type + "' for int");
    }
    if (sp.precision >= 0) throw FormatError("Precision not allowed in integer format specifier");
    const bool neg = v < 0;
    // Negating in unsigned arithmetic also works for the smallest long long, whose magnitude does
    // not fit the signed type.
    const unsigned long long a = neg ? 0ULL - static_cast<unsigned long long>(v) : v;
    int base = 10;
    std::string prefix;
    if (sp.type == 'x' || sp.type == 'X') base = 16, prefix = "0x";
    if (sp.type == 'o') base = 8, prefix = "0o";
    if (sp.type == 'b') base = 2, prefix = "0b";
    char buf[80];
    auto r = std::to_chars(buf, buf + sizeof buf, a, base);
    std::string body(buf, r.ptr);
    // to_chars writes lower-case digits, so they are raised afterwards.
    if (sp.type == 'X') {
        for (char& c : body) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        prefix = "0X";
    }
    if (sp.grouping) body = group_digits(body, sp.grouping);
    std::string sign;
    if (neg)
        sign = "-";
    else if (sp.sign == '+')
        sign = "+";
    else if (sp.sign == ' ')
        sign = " ";
    // The prefix joins the sign so that zero fill lands after it: 255 with "#06x" gives 0x00ff.
    if (sp.alt) sign += prefix;
    return pad(body, sign, sp, '>');
}

// An empty spec takes the short way to py_str. Null, arrays and objects can therefore be printed
// only without a spec; with one they end at the final throw.
std::string format_value(const json& v, std::string_view spec_text) {
    if (spec_text.empty()) return py_str(v);
    const Spec sp = parse_spec(spec_text);
    if (v.is_number_float()) return format_float(v.get<double>(), sp);
    // is_number_integer is true for unsigned values as well, hence the second test.
    if (v.is_number_integer() && !v.is_number_unsigned()) return format_int(v.get<long long>(), sp);
    if (v.is_number_unsigned())
        return format_int(static_cast<long long>(v.get<unsigned long long>()), sp);
    // With a numeric type a boolean counts as 1 or 0, so true with "d" prints 1. Without a type,
    // or with 's', it goes on as the text True or False.
    if (v.is_boolean() && sp.type && sp.type != 's') return format_int(v.get<bool>() ? 1 : 0, sp);
    if (v.is_string() || v.is_boolean()) {
        if (sp.type && sp.type != 's')
            throw FormatError(std::string("Unknown format code '") + sp.type + "' for str");
        if (sp.sign != '-' || sp.grouping || sp.align == '=')
            throw FormatError("Invalid format specifier for str");
        std::string s = py_str(v);
        if (sp.precision >= 0) {
            size_t i = 0, n = 0;
            // Precision cuts text by code points: each round takes one lead byte and its
            // continuation bytes, so no character is split.
            while (i < s.size() && n < static_cast<size_t>(sp.precision)) {
                ++i;
                while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
                ++n;
            }
            s.resize(i);
        }
        return pad(s, "", sp, '<');
    }
    throw FormatError("Unsupported format string passed to value");
}

// Walks the pattern; for each placeholder calls on_field(name, conversion, spec).
template <class Literal, class Field>
void walk(std::string_view p, Literal on_literal, Field on_field) {
    // Literals and fields reach the callbacks in pattern order and as views, so a callback that
    // keeps a name must copy it.
    size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '{') {
            // Doubled braces are tested before a field is opened: "{{a}}" yields the literals "{",
            // "a" and "}".
            if (i + 1 < p.size() && p[i + 1] == '{') {
                on_literal(std::string_view("{"));
                i += 2;
                continue;
            }
            // Find the matching '}', allowing one level of nested braces in the spec.
            size_t j = i + 1;
            int depth = 1;
            while (j < p.size() && depth) {
                if (p[j] == '{')
                    ++depth;
                else if (p[j] == '}')
                    --depth;
                // j stays on the '}' that closes the field, or runs to the end when there is none.
                // "{a:{b}}" gives the field "a:{b}".
                if (depth) ++j;
            }
            if (j >= p.size()) throw FormatError("Single '{' encountered in format string");
            const std::string_view field = p.substr(i + 1, j - i - 1);
            size_t colon = field.find(':');
            size_t bang = field.find('!');
            // A '!' after the colon belongs to the spec: "{a:!>5}" has '!' as its fill and no
            // conversion.
            if (bang != std::string_view::npos && colon != std::string_view::npos && bang > colon)
                bang = std::string_view::npos;
            // npos is the largest size_t, so min picks the marker that comes first, and substr
            // takes the whole field when there is neither.
            const size_t name_end = std::min(bang, colon);
            const std::string_view name = field.substr(0, name_end);
            std::string_view conv, spec;
            if (bang != std::string_view::npos) {
                const size_t conv_end = colon == std::string_view::npos ? field.size() : colon;
                conv = field.substr(bang + 1, conv_end - bang - 1);
                if (conv.size() != 1) throw FormatError("Invalid conversion specifier");
            }
            if (colon != std::string_view::npos) spec = field.substr(colon + 1);
            on_field(name, conv, spec);
            i = j + 1;
        } else if (c == '}') {
            if (i + 1 < p.size() && p[i + 1] == '}') {
                on_literal(std::string_view("}"));
                i += 2;
                continue;
            }
            throw FormatError("Single '}' encountered in format string");
        } else {
            size_t j = p.find_first_of("{}", i);
            if (j == std::string_view::npos) j = p.size();
            on_literal(p.substr(i, j - i));
            i = j;
        }
    }
}

bool positional(std::string_view name) {
    if (name.empty()) return true;
    for (char c : name)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// to_chars supplies the shortest digits in scientific form; they are split into digits and
// exponent and laid out again. Values from 1e-4 up to but not including 1e16 are written with a
// plain decimal point, others with an exponent of at least two digits.
std::string py_float_repr(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string sci(buf, r.ptr);  // e.g. "-1.2345e+03"
    const bool neg = sci[0] == '-';
    if (neg) sci.erase(0, 1);
    const size_t e = sci.find('e');
    const int exp = std::stoi(sci.substr(e + 1));
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (sci[i] != '.') digits += sci[i];
    std::string out;
    if (exp >= -5 && exp < 16) {
        if (exp < 0) {
            // 0.00123 has exp -3 and digits 123, so two zeros go between the point and the digits.
            out = "0." + std::string(-exp - 1, '0') + digits;
        } else if (static_cast<size_t>(exp) + 1 >= digits.size()) {
            // No digits are left for the fraction: 1500 has digits 15 and exp 3, so two zeros and
            // ".0" follow.
            out = digits + std::string(exp + 1 - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, exp + 1) + "." + digits.substr(exp + 1);
        }
        // Python switches to exponent form below 1e-4.
        if (exp < -4) {
            out = digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "") +
                  (exp < 0 ? "e-" : "e+") + (std::abs(exp) < 10 ? "0" : "") +
                  std::to_string(std::abs(exp));
        }
    } else {
        out = digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "") +
              (exp < 0 ? "e-" : "e+") + (std::abs(exp) < 10 ? "0" : "") +
              std::to_string(std::abs(exp));
    }
    return neg ? "-" + out : out;
}

std::string py_str(const json& v) {
    switch (v.type()) {
        case json::value_t::null:
            return "None";
        case json::value_t::boolean:
            return v.get<bool>() ? "True" : "False";
        case json::value_t::string:
            return v.get_ref<const std::string&>();
        case json::value_t::number_integer:
            return std::to_string(v.get<long long>());
        case json::value_t::number_unsigned:
            return std::to_string(v.get<unsigned long long>());
        case json::value_t::number_float:
            return py_float_repr(v.get<double>());
        default:
            // Arrays and objects come out as the compact JSON that dump writes.
            return v.dump();
    }
}

std::string brace_format(std::string_view pattern, const json& values) {
    std::string out;
    out.reserve(pattern.size() + 32);
    walk(
        pattern, [&](std::string_view lit) { out += lit; },
        [&](std::string_view name, std::string_view conv, std::string_view spec) {
            if (positional(name)) throw FormatError("Positional placeholder in named text");
            const json* v = nullptr;
            if (values.is_object()) {
                // The whole name is the key: "a.b" looks for a member called "a.b" and does not
                // descend into nested objects.
                auto it = values.find(std::string(name));
                if (it != values.end()) v = &*it;
            }
            // When values is not an object, each placeholder ends here, while a pattern without
            // placeholders still works.
            if (!v) throw FormatError("Missing value for placeholder '" + std::string(name) + "'");
            if (spec.find('{') != std::string_view::npos)
                throw FormatError("Nested format specifiers are not supported");
            if (!conv.empty()) {
                if (conv != "s" && conv != "r" && conv != "a")
                    throw FormatError("Unknown conversion specifier");
                // A conversion makes the value a text first, so the spec follows the text rules:
                // "{n!s:5}" puts the padding of 3 on the right, "{n:5}" on the left.
                json s = py_str(*v);
                out += format_value(s, spec);
                return;
            }
            out += format_value(*v, spec);
        });
    return out;
}

// Ignores conversion and spec contents, so a pattern accepted here can still fail in brace_format,
// for example on a bad spec.
std::vector<std::string> placeholder_names(std::string_view pattern) {
    std::vector<std::string> names;
    walk(
        pattern, [](std::string_view) {},
        [&](std::string_view name, std::string_view, std::string_view) {
            names.emplace_back(name);
        });
    return names;
}

}  // namespace text
