// Values: Python-like truthiness, printing, comparison, attribute and item access.
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lib/jinja/internal.hpp"

namespace jinja {

// ---- errors ----

namespace {
std::string located(const std::string& msg, const std::string& name, int line) {
    return name + ", line " + std::to_string(line) + ": " + msg;
}
}  // namespace

TemplateSyntaxError::TemplateSyntaxError(const std::string& message, const std::string& name,
                                         int line)
    : TemplateError(located(message, name, line)), message_(message), name_(name), line_(line) {}

TemplateRuntimeError::TemplateRuntimeError(const std::string& message, const std::string& name,
                                           int line)
    : TemplateError(located(message, name, line)), message_(message), name_(name), line_(line) {}

TemplateNotFound::TemplateNotFound(const std::string& name)
    : TemplateError("template not found: " + name), name_(name) {}

// Does not return, which is why functions here can end in a call to it without a return statement.
// The error carries no template name or line, unlike TemplateRuntimeError.
void fail(const std::string& msg) {
    throw EvalError(msg);
}

namespace {
// Guards a result of count pieces of the given size before it is built. Dividing the limit avoids
// the overflow that size * count could cause: with limit 10 and size 3, 10 / 3 is 3, so a count of
// 3 passes and 4 fails. A zero or negative count, or an empty piece, passes because it yields
// nothing.
void check_limit(size_t size, long long count, size_t limit, const char* unit) {
    if (count > 0 && size > 0 && static_cast<unsigned long long>(count) > limit / size)
        fail("result too large: more than " + std::to_string(limit) + " " + unit);
}
}  // namespace

void check_size(size_t size, long long count) {
    check_limit(size, count, kMaxStringSize, "bytes");
}
void check_items(size_t size, long long count) {
    check_limit(size, count, kMaxListSize, "items");
}

// ---- objects ----

Value Object::call(const Args&) const {
    fail("object is not callable");
}
// The default for an object without attributes is undefined, not an error. call_method relies on
// this to tell a missing method from one that is not callable.
Value Object::attr(std::string_view) const {
    return Value();
}
// Looks the method up through the virtual attr, so a subclass that returns callables from attr
// gets method calls without overriding this. The local f keeps the function object alive during
// the call.
Value Object::call_method(std::string_view name, const Args& args) const {
    const Value f = attr(name);
    if (f.is_undefined()) fail("undefined value is not callable");
    if (!f.is_object()) fail("attribute '" + std::string(name) + "' is not callable");
    return f.object()->call(args);
}
std::string Object::str() const {
    return "<object>";
}

namespace {
// Wraps a C++ function as an Object, so templates call it through the same virtual call as other
// objects. Errors thrown by fn pass straight through.
struct NativeFunction : Object {
    Function fn;
    explicit NativeFunction(Function f) : fn(std::move(f)) {}
    bool callable() const override { return true; }
    Value call(const Args& a) const override { return fn(a); }
    std::string str() const override { return "<function>"; }
};
}  // namespace

// ---- Value ----

const Json Value::null_;

Value Value::function(Function f) {
    return Value(std::make_shared<NativeFunction>(std::move(f)));
}

const Json& null_json() {
    return ValueAccess::null();
}

// Gives the text of a plain string or of markup and throws for all other values. The reference
// points into the value's Json, so it must not outlive that storage.
const std::string& Value::string() const {
    const Json& j = json();
    if (!j.is_string() || (kind_ != Kind::Data && kind_ != Kind::Markup)) fail("expected a string");
    return j.get_ref<const std::string&>();
}

// Returns null for other kinds, which lets callers compare identities without checking the kind
// first. The cast back from void is valid only if keep_ was filled from a pointer to Object
// itself, so that must hold wherever an object value is made.
Object* Value::object() const {
    return kind_ == Kind::Object ? static_cast<Object*>(const_cast<void*>(keep_.get())) : nullptr;
}

// Booleans do not count here, unlike in numeric() and is_int().
bool Value::is_number() const {
    if (kind_ != Kind::Data) return false;
    const Json& j = json();
    return j.is_number();
}

bool Value::is_callable() const {
    return kind_ == Kind::Object && object()->callable();
}

// Follows Python: zero, None, False and empty strings or containers are false. Objects are true
// without being asked. For floats, -0.0 is false and NaN is true, because NaN != 0.0 holds.
bool Value::truthy() const {
    switch (kind_) {
        case Kind::Undefined:
            return false;
        case Kind::Object:
            return true;
        case Kind::Markup:
            return !json().get_ref<const std::string&>().empty();
        case Kind::Data:
            break;
    }
    const Json& j = json();
    switch (j.type()) {
        case Json::value_t::null:
            return false;
        case Json::value_t::boolean:
            return j.get<bool>();
        // Signed and unsigned integers are separate Json types and each is read in its own type,
        // so a large unsigned value is not converted on the way.
        case Json::value_t::number_integer:
            return j.get<long long>() != 0;
        case Json::value_t::number_unsigned:
            return j.get<unsigned long long>() != 0;
        case Json::value_t::number_float:
            return j.get<double>() != 0.0;
        case Json::value_t::string:
            return !j.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
            return !j.empty();
        default:
            return true;
    }
}

// Data that this value does not own is deep-copied, so the result no longer depends on the Json it
// was borrowed from. Values of other kinds, and data already owned, are returned as they are,
// without copying the Json through ptr_.
Value Value::owned() const {
    if (kind_ != Kind::Data || owns_) return *this;
    return Value(Json(*ptr_));
}

Value make_shared_value(Json j) {
    auto p = std::make_shared<const Json>(std::move(j));
    // The reference is taken before p is moved away. It stays good because the Json lives on the
    // heap and only the pointer to it moves.
    const Json& r = *p;
    return Value::ref(r, std::move(p));
}

Value markup_or_string(std::string s, bool markup) {
    if (markup) return Value(Markup{std::move(s)});
    return Value(Json(std::move(s)));
}

// A linear scan that returns the first match. The pointer leads into kw and is invalid once that
// changes.
const Value* Args::find(std::string_view name) const {
    for (const auto& [k, v] : kw)
        if (k == name) return &v;
    return nullptr;
}

// A positional argument wins over a keyword of the same meaning, and a surplus keyword is not
// reported. Null means the caller gave neither, so a default can apply.
const Value* Args::get(size_t i, std::string_view name) const {
    if (i < pos.size()) return &pos[i];
    return find(name);
}

// ---- printing ----

namespace {
// Python's repr() of a float into buf (at least 40 chars); returns the length.
size_t python_float_chars(char* buf, double d) {
    if (std::isnan(d)) return std::strlen(std::strcpy(buf, "nan"));
    if (std::isinf(d)) return std::strlen(std::strcpy(buf, d > 0 ? "inf" : "-inf"));
    // Zero is handled apart because the sign would be lost by the d < 0 tests below: -0.0 < 0 is
    // false.
    if (d == 0) return std::strlen(std::strcpy(buf, std::signbit(d) ? "-0.0" : "0.0"));
    // A value that is exactly a decimal of at most 15 digits (prices, quantities) is its own
    // shortest form, so the digit search can be skipped.
    if (std::fabs(d) >= 1e-4 && std::fabs(d) < 1e15) {
        double p = 1;
        // Looks for the smallest number of decimals k that turns d into a whole number. For 12.5,
        // k = 0 leaves a fraction and k = 1 gives 125. Starting from the smallest k means no
        // trailing zeros are printed after the point.
        for (int k = 0; k <= 6; ++k, p *= 10) {
            const double r = d * p;
            if (std::fabs(r) >= 1e15) break;
            // trunc alone is not enough, since d * p is rounded: 0.1 * 10 gives exactly 1. The fma
            // computes the product without that rounding and is nonzero for 0.1, which then goes
            // to the general path.
            if (r != std::trunc(r) || std::fma(d, p, -r) != 0) continue;
            char digits[24];
            const auto e = std::to_chars(digits, digits + sizeof digits,
                                         static_cast<unsigned long long>(std::fabs(r)));
            const int nd = static_cast<int>(e.ptr - digits);
            char* o = buf;
            if (d < 0) *o++ = '-';
            // The digits are placed around the point by comparing their number nd with k. 100 has
            // k = 0 and gets ".0" added; 0.0625 has digits 625 and k = 4, so one zero fills the
            // gap after "0."; 12.5 has digits 125 and k = 1, so it splits into 12 and 5.
            if (k == 0) {
                o = std::copy(digits, e.ptr, o);
                *o++ = '.';
                *o++ = '0';
            } else if (nd <= k) {
                *o++ = '0';
                *o++ = '.';
                o = std::fill_n(o, k - nd, '0');
                o = std::copy(digits, e.ptr, o);
            } else {
                o = std::copy(digits, e.ptr - k, o);
                *o++ = '.';
                o = std::copy(e.ptr - k, e.ptr, o);
            }
            return static_cast<size_t>(o - buf);
        }
    }
    // Without a precision, to_chars yields the shortest digits that read back as the same double.
    // Only the digits and the exponent are taken from it, and the layout is redone below by
    // Python's rules.
    char sci[40];
    const auto r =
        std::to_chars(sci, sci + sizeof sci, std::fabs(d), std::chars_format::scientific);
    // sci: d[.ddd]e[+-]xx
    char digits[24];
    size_t nd = 0;
    const char* p = sci;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits[nd++] = *p;
    int exp = 0;
    // from_chars does not accept a leading plus sign, so it is skipped; a minus sign is left in
    // place and parsed.
    std::from_chars(p + 1 + (p[1] == '+'), r.ptr, exp);
    char* o = buf;
    if (d < 0) *o++ = '-';
    auto put = [&](const char* s, size_t n) {
        std::memcpy(o, s, n);
        o += n;
    };
    // Python's limits for exponent notation: 1e16 prints as "1e+16" and 0.00001 as "1e-05", while
    // 1e15 and 0.0001 are written out in full. The exponent has at least two digits, hence the
    // added zero below 10.
    if (exp >= 16 || exp < -4) {
        *o++ = digits[0];
        if (nd > 1) {
            *o++ = '.';
            put(digits + 1, nd - 1);
        }
        *o++ = 'e';
        *o++ = exp < 0 ? '-' : '+';
        const int ax = std::abs(exp);
        if (ax < 10) *o++ = '0';
        o = std::to_chars(o, o + 8, ax).ptr;
    } else if (exp < 0) {
        *o++ = '0';
        *o++ = '.';
        // With exponent -1 no zero is needed after the point, so 0.1 gives "0.1"; 0.002 has
        // exponent -3 and gets two.
        for (int i = 0; i < -exp - 1; ++i) *o++ = '0';
        put(digits, nd);
    } else if (static_cast<int>(nd) <= exp + 1) {
        put(digits, nd);
        for (int i = 0; i < exp + 1 - static_cast<int>(nd); ++i) *o++ = '0';
        put(".0", 2);
    } else {
        // The point falls inside the digits: 123.456 has digits 123456 and exponent 2, so the
        // first three go before it.
        put(digits, static_cast<size_t>(exp + 1));
        *o++ = '.';
        put(digits + exp + 1, nd - static_cast<size_t>(exp + 1));
    }
    return static_cast<size_t>(o - buf);
}
}  // namespace

std::string python_float(double d) {
    // Must hold at least the 40 characters that python_float_chars asks for, as that function does
    // not check the size.
    char buf[48];
    return std::string(buf, python_float_chars(buf, d));
}

namespace {

void repr_string(std::string& out, std::string_view s) {
    const bool has_single = s.find('\'') != std::string::npos;
    const bool has_double = s.find('"') != std::string::npos;
    // As in Python, single quotes are used unless the text contains a single quote and no double
    // quote. So it's is printed in double quotes, and text with both kinds gets single quotes with
    // the inner ones escaped.
    const char q = has_single && !has_double ? '"' : '\'';
    out += q;
    for (unsigned char c : s) {
        if (c == q || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            out += b;
        } else {
            // Bytes from 0x80 up also come here, so UTF-8 text is copied unchanged.
            out += char(c);
        }
    }
    out += q;
}

void repr_to(std::string& out, const Json& j);

// Only a string at the top prints without quotes. Containers go to repr_to, which quotes the
// strings inside them, as Python's str() of a list does.
void str_to(std::string& out, const Json& j) {
    switch (j.type()) {
        case Json::value_t::string:
            out += j.get_ref<const std::string&>();
            return;
        default:
            repr_to(out, j);
    }
}

void repr_to(std::string& out, const Json& j) {
    // Has to come before the switch: safe text is stored as a binary Json, which would end in the
    // default branch and print as None.
    if (is_safe_json(j)) {
        out += "Markup(";
        repr_string(out, std::string(safe_text(j)));
        out += ')';
        return;
    }
    switch (j.type()) {
        case Json::value_t::null:
            out += "None";
            return;
        case Json::value_t::boolean:
            out += j.get<bool>() ? "True" : "False";
            return;
        case Json::value_t::number_integer: {
            char b[32];
            auto r = std::to_chars(b, b + 32, j.get<long long>());
            out.append(b, r.ptr);
            return;
        }
        case Json::value_t::number_unsigned: {
            char b[32];
            auto r = std::to_chars(b, b + 32, j.get<unsigned long long>());
            out.append(b, r.ptr);
            return;
        }
        case Json::value_t::number_float: {
            char buf[48];
            out.append(buf, python_float_chars(buf, j.get<double>()));
            return;
        }
        case Json::value_t::string:
            repr_string(out, j.get_ref<const std::string&>());
            return;
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& e : j) {
                if (!first) out += ", ";
                first = false;
                repr_to(out, e);
            }
            out += ']';
            return;
        }
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [k, v] : j.items()) {
                if (!first) out += ", ";
                first = false;
                repr_string(out, k);
                out += ": ";
                repr_to(out, v);
            }
            out += '}';
            return;
        }
        default:
            out += "None";
    }
}

}  // namespace

std::string python_repr(const Json& j) {
    std::string s;
    repr_to(s, j);
    return s;
}

void Value::str_to(std::string& out) const {
    switch (kind_) {
        case Kind::Undefined:
            return;
        case Kind::Object:
            out += object()->str();
            return;
        case Kind::Markup:
            out += json().get_ref<const std::string&>();
            return;
        case Kind::Data:
            // The namespace is needed because the member str_to hides the free function of the
            // same name.
            jinja::str_to(out, json());
    }
}

std::string Value::str() const {
    std::string s;
    str_to(s);
    return s;
}

namespace {
// Replacement of each byte that HTML needs escaped, else empty.
struct EscapeTable {
    const char* rep[256] = {};
    unsigned char len[256] = {};
    constexpr EscapeTable() {
        rep['&'] = "&amp;";
        len['&'] = 5;
        rep['<'] = "&lt;";
        len['<'] = 4;
        rep['>'] = "&gt;";
        len['>'] = 4;
        rep['"'] = "&#34;";
        len['"'] = 5;
        rep['\''] = "&#39;";
        len['\''] = 5;
    }
};
constexpr EscapeTable kEscape;
}  // namespace

// Copies unchanged stretches in one go: run marks the start of text not yet written, p the byte
// being examined. For "a<b" the "a" is flushed, "&lt;" is added, and "b" follows in the final
// append. s must not point into out, since appending may move its buffer.
void escape_to(std::string& out, std::string_view s) {
    const char* run = s.data();
    const char* const end = run + s.size();
    const char* p = run;
    auto replace_at = [&] {
        out.append(run, static_cast<size_t>(p - run));
        const unsigned char c = static_cast<unsigned char>(*p);
        out.append(kEscape.rep[c], kEscape.len[c]);
        // Both pointers step past the replaced byte, so it is neither copied again nor looked at
        // twice.
        run = ++p;
    };
#if defined(__SSE2__)
    // Sixteen bytes at a time: most printed text needs no escaping at all.
    const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'),
                  dq = _mm_set1_epi8('"'), sq = _mm_set1_epi8('\'');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt)),
                         _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, dq)),
                                      _mm_cmpeq_epi8(v, sq)));
        // Bit i of the mask is set if byte i of the block needs escaping. The lowest set bit is
        // thus the distance from p to the first hit, and the next block is loaded from just after
        // it. __builtin_ctz is undefined for 0, which the test for an empty mask rules out.
        const int mask = _mm_movemask_epi8(hit);
        if (!mask) {
            p += 16;
            continue;
        }
        p += __builtin_ctz(static_cast<unsigned>(mask));
        replace_at();
    }
#endif
    // Handles the last bytes, fewer than 16, or the whole text where SSE2 is not available.
    while (p != end) {
        if (kEscape.len[static_cast<unsigned char>(*p)])
            replace_at();
        else
            ++p;
    }
    out.append(run, static_cast<size_t>(end - run));
}

std::string escape(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 16);
    escape_to(out, s);
    return out;
}

// Markup goes to str_to at the end and is written unescaped; plain strings and object texts are
// escaped when autoescape is on.
void write_value(std::string& out, const Value& v, bool autoescape) {
    if (v.kind() == Value::Kind::Data) {
        const Json& j = v.json();
        if (j.is_string()) {
            const auto& s = j.get_ref<const std::string&>();
            if (autoescape)
                escape_to(out, s);
            else
                out += s;
            return;
        }
        // Numbers, booleans and None never print a character that HTML needs escaped, so they skip
        // the temporary string.
        if (j.is_number() || j.is_boolean() || j.is_null() || !autoescape) {
            str_to(out, j);
            return;
        }
        // A container is rendered first and escaped as a whole, so its quotes are escaped too:
        // ['a'] becomes [&#39;a&#39;]. Markup inside a list gets no exemption.
        std::string tmp;
        str_to(tmp, j);
        escape_to(out, tmp);
        return;
    }
    if (v.kind() == Value::Kind::Object && autoescape) {
        escape_to(out, v.str());
        return;
    }
    v.str_to(out);
}

// ---- numbers and comparison ----

bool is_int(const Json& j) {
    return j.is_number_integer() || j.is_boolean();
}

long long to_int(const Json& j) {
    if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
    // Must be tested before is_number_integer, which also accepts unsigned numbers and would skip
    // the range check.
    if (j.is_number_unsigned()) {
        const unsigned long long u = j.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(LLONG_MAX)) fail("integer does not fit in 64 bits");
        return static_cast<long long>(u);
    }
    if (j.is_number_integer()) return j.get<long long>();
    // Floats are cut toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (j.is_number_float()) return float_to_int(j.get<double>());
    fail("expected a number");
}

// The range is checked before the cast because converting a double that does not fit is undefined
// behaviour. The lower bound is inclusive, since -2**63 itself fits.
long long float_to_int(double d) {
    if (std::isnan(d)) fail("cannot convert float NaN to integer");
    // 2**63 is exactly representable; anything from it on does not fit.
    if (!(d < 9223372036854775808.0 && d >= -9223372036854775808.0))
        fail("integer does not fit in 64 bits");
    return static_cast<long long>(d);
}

// Integers above 2**53 can lose their last digits here, so the comparison functions use this only
// if at least one side is a float.
double to_double(const Json& j) {
    if (j.is_number_float()) return j.get<double>();
    return static_cast<double>(to_int(j));
}

namespace {
bool numeric(const Json& j) {
    return j.is_number() || j.is_boolean();
}
}  // namespace

namespace {
// Text of a plain or safe string inside data.
bool text_of(const Json& j, std::string_view& out) {
    if (j.is_string()) {
        out = j.get_ref<const std::string&>();
        return true;
    }
    if (is_safe_json(j)) {
        out = safe_text(j);
        return true;
    }
    return false;
}
}  // namespace

bool json_equal(const Json& a, const Json& b) {
    // Safe text is stored as binary, so it is compared by its characters: markup in a list equals
    // a plain string with the same text. Binary against a number or a list is simply unequal.
    if (a.is_binary() || b.is_binary()) {
        std::string_view x, y;
        return text_of(a, x) && text_of(b, y) && x == y;
    }
    // Comes before the type check so that 1, 1.0 and True are equal although their Json types
    // differ. Two integers are compared as integers to keep every digit.
    if (numeric(a) && numeric(b)) {
        if (is_int(a) && is_int(b)) return to_int(a) == to_int(b);
        return to_double(a) == to_double(b);
    }
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        // Recurses instead of using the library's ==, so that [1] equals [1.0] and safe text in
        // nested lists follows the same rules.
        for (size_t i = 0; i < a.size(); ++i)
            if (!json_equal(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object()) {
        // With equal sizes, finding each key of a in b is enough to show that the key sets match,
        // whatever their order.
        if (a.size() != b.size()) return false;
        for (const auto& [k, v] : a.items()) {
            auto it = b.find(k);
            if (it == b.end() || !json_equal(v, *it)) return false;
        }
        return true;
    }
    return a == b;
}

// Undefined equals only undefined. Objects are equal only if they are the same object; object() is
// null for plain data, so a mixed pair is unequal.
bool values_equal(const Value& a, const Value& b) {
    if (a.is_undefined() || b.is_undefined()) return a.is_undefined() && b.is_undefined();
    if (a.is_object() || b.is_object()) return a.object() == b.object();
    return json_equal(a.json(), b.json());
}

// Returns -1, 0 or 1. Numbers compare with numbers, text with text and lists with lists; any other
// pair throws. values_equal, by contrast, accepts every pair.
int compare_values(const Value& a, const Value& b) {
    const Json& x = a.json();
    const Json& y = b.json();
    if (a.is_undefined() || b.is_undefined() || a.is_object() || b.is_object())
        fail("cannot compare undefined or object values");
    if (numeric(x) && numeric(y)) {
        if (is_int(x) && is_int(y)) {
            const long long p = to_int(x), q = to_int(y);
            return p < q ? -1 : p > q;
        }
        const double p = to_double(x), q = to_double(y);
        return p < q ? -1 : p > q;
    }
    std::string_view sx, sy;
    if (text_of(x, sx) && text_of(y, sy)) {
        // Compares bytes as unsigned values, which for UTF-8 gives the same order as comparing
        // code points.
        const int c = sx.compare(sy);
        return c < 0 ? -1 : c > 0;
    }
    if (x.is_array() && y.is_array()) {
        // The first unequal pair decides; if there is none, the shorter list is smaller, so [1, 2]
        // comes before [1, 2, 0]. element() turns stored safe text back into markup for the
        // recursive call.
        for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
            const int c = compare_values(element(a, x[i]), element(b, y[i]));
            if (c) return c;
        }
        return x.size() < y.size() ? -1 : x.size() > y.size();
    }
    fail("'<' not supported between " + std::string(x.type_name()) + " and " + y.type_name());
}

// ---- unicode ----

size_t utf8_length(std::string_view s) {
    size_t n = 0;
    const char* p = s.data();
    const char* const end = p + s.size();
#if defined(__SSE2__)
    // Counts the bytes that start a character (all but 0x80..0xBF), sixteen at a time.
    const __m128i cont_max = _mm_set1_epi8(static_cast<char>(0xBF));
    for (; end - p >= 16; p += 16) {
        // The comparison is signed: continuation bytes 0x80..0xBF read as -128..-65 and are not
        // above 0xBF, which is -65. ASCII (0..127) and lead bytes (-64 and up) are, so the
        // popcount is the number of characters started in this block.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        n += static_cast<size_t>(__builtin_popcount(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, cont_max)))));
    }
#endif
    for (; p != end; ++p) n += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
    return n;
}

// Splits into code points, not into what a reader sees as one character, so a combining accent is
// a piece of its own. Nothing is validated or copied: the views point into the memory behind s and
// must not outlive it.
std::vector<std::string_view> utf8_chars(std::string_view s) {
    std::vector<std::string_view> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        // Takes one byte without looking at it, which guarantees progress even if the text starts
        // with a stray continuation byte.
        size_t j = i + 1;
        while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
        out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

namespace {
std::string from_icu(const icu::UnicodeString& u) {
    std::string s;
    u.toUTF8String(s);
    return s;
}
icu::UnicodeString to_icu(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}
bool ascii_only(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}
// Case of one code point with full mappings (ß -> SS).
std::string map_cp(UChar32 c, int how) {
    icu::UnicodeString u(c);
    if (how == 0) u.toUpper();
    if (how == 1) u.toLower();
    if (how == 2)
        u.toTitle(nullptr, icu::Locale::getRoot(),
                  U_TITLECASE_NO_LOWERCASE | U_TITLECASE_NO_BREAK_ADJUSTMENT);
    return from_icu(u);
}
}  // namespace

// Pure ASCII text is converted in place without ICU. Other text uses the root locale, so the
// result does not depend on the machine's language. The length can change: "straße" becomes
// "STRASSE".
std::string to_upper(std::string_view s) {
    if (ascii_only(s)) {
        std::string r(s);
        for (char& c : r)
            if (c >= 'a' && c <= 'z') c = char(c - 32);
        return r;
    }
    icu::UnicodeString u = to_icu(s);
    u.toUpper(icu::Locale::getRoot());
    return from_icu(u);
}

std::string to_lower(std::string_view s) {
    if (ascii_only(s)) {
        std::string r(s);
        for (char& c : r)
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
        return r;
    }
    icu::UnicodeString u = to_icu(s);
    u.toLower(icu::Locale::getRoot());
    return from_icu(u);
}

namespace {
// Python's str.title(): a cased letter after an uncased character starts a word.
std::string title_or_capitalize(std::string_view s, bool title) {
    std::string out;
    int32_t i = 0;
    const int32_t n = static_cast<int32_t>(s.size());
    bool prev_cased = false;
    bool first = true;
    while (i < n) {
        UChar32 c;
        const int32_t start = i;
        U8_NEXT(s.data(), i, n, c);
        // U8_NEXT reports ill-formed bytes with a negative code point. They are copied as they are
        // and do not affect which letter counts as the start of a word.
        if (c < 0) {
            out.append(s.data() + start, i - start);
            continue;
        }
        const bool cased = u_isULowercase(c) || u_isUUppercase(c) || u_istitle(c);
        if (title) {
            out += map_cp(c, prev_cased ? 1 : 2);
            prev_cased = cased;
        } else {
            out += map_cp(c, first ? 2 : 1);
        }
        // Cleared after any first character, letter or not, so capitalizing "3d" leaves it as
        // "3d".
        first = false;
    }
    return out;
}
}  // namespace

std::string to_title(std::string_view s) {
    return title_or_capitalize(s, true);
}
std::string to_capitalize(std::string_view s) {
    return title_or_capitalize(s, false);
}

// chars is a set of characters, not a prefix: stripping "xy" from "xyhiyx" leaves "hi". An empty
// chars means whitespace. Working on whole characters keeps a multi-byte one from being cut in
// half.
std::string python_str_strip(std::string_view s, std::string_view chars, bool left, bool right) {
    const auto cs = utf8_chars(s);
    auto strip_me = [&](std::string_view c) {
        if (chars.empty()) {
            // strchr also finds the terminating zero of its string, so a zero byte in the text
            // would pass for whitespace without the second test.
            if (c.size() == 1) return std::strchr(" \t\n\r\f\v", c[0]) != nullptr && c[0] != 0;
            return c == "\u00a0" || c == "\u2028" || c == "\u2029" || c == "\u3000" ||
                   c == "\u2009" || c == "\u200a" || c == "\u2002" || c == "\u2003";
        }
        return chars.find(c) != std::string_view::npos;
    };
    size_t b = 0, e = cs.size();
    if (left)
        while (b < e && strip_me(cs[b])) ++b;
    if (right)
        while (e > b && strip_me(cs[e - 1])) --e;
    std::string out;
    for (size_t i = b; i < e; ++i) out += cs[i];
    return out;
}

// ---- tojson ----

namespace {
void json_dump(std::string& out, const Json& j, bool sort) {
    if (is_safe_json(j)) {
        // JSON has no notion of safe text, so it is written as an ordinary string and goes through
        // the same escaping.
        json_dump(out, Json(std::string(safe_text(j))), sort);
        return;
    }
    switch (j.type()) {
        case Json::value_t::null:
            out += "null";
            return;
        case Json::value_t::boolean:
            out += j.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::number_float: {
            const double d = j.get<double>();
            if (std::isnan(d))
                out += "NaN";
            else if (std::isinf(d))
                out += d > 0 ? "Infinity" : "-Infinity";
            else
                out += python_float(d);
            return;
        }
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            repr_to(out, j);
            return;
        case Json::value_t::string: {
            const std::string& s = j.get_ref<const std::string&>();
            out += '"';
            int32_t i = 0;
            const int32_t n = static_cast<int32_t>(s.size());
            while (i < n) {
                UChar32 c;
                U8_NEXT(s.data(), i, n, c);
                // Ill-formed UTF-8 is replaced by U+FFFD, so the output stays valid JSON.
                if (c < 0) c = 0xFFFD;
                char b[16];
                if (c == '"')
                    out += "\\\"";
                else if (c == '\\')
                    out += "\\\\";
                else if (c == '\n')
                    out += "\\n";
                else if (c == '\r')
                    out += "\\r";
                else if (c == '\t')
                    out += "\\t";
                else if (c == '\b')
                    out += "\\b";
                else if (c == '\f')
                    out += "\\f";
                else if (c == '<')
                    out += "\\u003c";
                else if (c == '>')
                    out += "\\u003e";
                else if (c == '&')
                    out += "\\u0026";
                else if (c == '\'')
                    out += "\\u0027";
                else if (c < 0x20 || (c >= 0x7f && c < 0x10000)) {
                    std::snprintf(b, sizeof b, "\\u%04x", static_cast<unsigned>(c));
                    out += b;
                } else if (c >= 0x10000) {
                    // JSON escapes have four hex digits, so higher code points need a surrogate
                    // pair. U+1F600 gives v = 0xF600, whose upper part 0x3D makes d83d and whose
                    // lower ten bits 0x200 make de00.
                    const unsigned v = static_cast<unsigned>(c) - 0x10000;
                    std::snprintf(b, sizeof b, "\\u%04x\\u%04x", 0xD800 + (v >> 10),
                                  0xDC00 + (v & 0x3FF));
                    out += b;
                } else {
                    out += char(c);
                }
            }
            out += '"';
            return;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& e : j) {
                if (!first) out += ", ";
                first = false;
                json_dump(out, e, sort);
            }
            out += ']';
            return;
        }
        case Json::value_t::object: {
            // Pointers to the keys are sorted, so neither keys nor values are copied for it. The
            // order is by bytes.
            std::vector<const std::string*> keys;
            for (const auto& [k, v] : j.items()) keys.push_back(&k);
            if (sort) std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return *a < *b; });
            out += '{';
            bool first = true;
            for (const auto* k : keys) {
                if (!first) out += ", ";
                first = false;
                // Wraps the key as a Json string so that it gets the same escaping as a value.
                json_dump(out, Json(*k), sort);
                out += ": ";
                json_dump(out, j.at(*k), sort);
            }
            out += '}';
            return;
        }
        default:
            out += "null";
    }
}
}  // namespace

std::string tojson_html(const Json& j) {
    std::string out;
    json_dump(out, j, true);
    return out;
}

// ---- iteration and access ----

void for_each_item(const Value& v, const std::function<void(Value)>& fn) {
    if (v.is_undefined()) return;
    if (v.is_object()) fail("object is not iterable");
    const Json& j = v.json();
    const auto& keep = ValueAccess::keep(v);
    // With a pointer the Json lives outside v, and elements can refer to it while sharing its keep
    // handle. Without one, an element is copied, since a reference could outlive v.
    const bool borrowed = ValueAccess::ptr(v) != nullptr;
    if (j.is_array()) {
        for (const auto& e : j) {
            if (is_safe_json(e))
                fn(Value(Markup{std::string(safe_text(e))}));
            else
                fn(borrowed ? Value::ref(e, keep) : Value(e));
        }
    } else if (j.is_object()) {
        for (const auto& [k, e] : j.items()) fn(Value(Json(k)));
    } else if (j.is_string()) {
        for (auto c : utf8_chars(j.get_ref<const std::string&>())) fn(Value(Json(std::string(c))));
    } else {
        fail(std::string("'") + j.type_name() + "' object is not iterable");
    }
}

std::vector<Value> to_list(const Value& v) {
    std::vector<Value> out;
    // The size is known up front only for lists; for_each_item decides what else can be iterated.
    if (v.is_data() && v.json().is_array()) out.reserve(v.json().size());
    for_each_item(v, [&](Value x) { out.push_back(std::move(x)); });
    return out;
}

Value list_value(const std::vector<Value>& items) {
    Json a = Json::array();
    for (const auto& v : items) a.push_back(to_element(v));
    return Value(std::move(a));
}

// Converts a value for storage inside a Json list. Markup becomes binary tagged with kSafeSubtype,
// because a plain Json string could not record that it is safe; element() reverses this.
Json to_element(const Value& v) {
    if (v.is_object()) fail("functions and macros cannot be stored in lists or dicts");
    if (v.is_markup()) {
        const std::string& s = v.string();
        return Json::binary(Json::binary_t::container_type(s.begin(), s.end()), kSafeSubtype);
    }
    return v.json();
}

// e must lie inside container's Json. If that Json is borrowed, the result refers to it and shares
// its keep handle instead of copying a possibly large subtree.
Value element(const Value& container, const Json& e) {
    if (is_safe_json(e)) return Value(Markup{std::string(safe_text(e))});
    if (ValueAccess::ptr(container)) return Value::ref(e, ValueAccess::keep(container));
    return Value(e);
}

// Implements v[key]. A missing key, an index out of range or an unsuitable key gives undefined,
// not an error, so the caller decides how strict to be.
Value getitem_value(const Value& v, const Value& key) {
    if (v.is_object()) {
        if (key.is_string()) return v.object()->attr(key.string());
        return Value();
    }
    if (!v.is_data()) {
        if (v.is_markup() && key.is_data() && is_int(key.json())) {
            const auto cs = utf8_chars(v.string());
            long long i = to_int(key.json());
            if (i < 0) i += static_cast<long long>(cs.size());
            if (i < 0 || i >= static_cast<long long>(cs.size())) return Value();
            return Value(Markup{std::string(cs[i])});
        }
        return Value();
    }
    const Json& j = v.json();
    const Json& k = key.json();
    if (j.is_object()) {
        if (k.is_string()) {
            auto it = j.find(k.get_ref<const std::string&>());
            if (it != j.end()) return element(v, *it);
        }
        return Value();
    }
    if (j.is_array() && key.is_data() && is_int(k)) {
        long long i = to_int(k);
        // Negative indexes count from the end: with three elements, -1 becomes 2, while -4 becomes
        // -1 and is rejected by the range check. Booleans pass is_int, so True selects element 1.
        if (i < 0) i += static_cast<long long>(j.size());
        if (i < 0 || i >= static_cast<long long>(j.size())) return Value();
        return element(v, j[static_cast<size_t>(i)]);
    }
    if (j.is_string() && key.is_data() && is_int(k)) {
        // Indexes count characters, not bytes, so the whole string is split first and each lookup
        // costs time in proportion to its length.
        const auto cs = utf8_chars(j.get_ref<const std::string&>());
        long long i = to_int(k);
        if (i < 0) i += static_cast<long long>(cs.size());
        if (i < 0 || i >= static_cast<long long>(cs.size())) return Value();
        return Value(Json(std::string(cs[i])));
    }
    return Value();
}

// Implements v.name for objects and dicts. For a dict it finds the same entry as v["name"]; lists,
// strings and numbers have no attributes here and give undefined.
Value getattr_value(const Value& v, std::string_view name) {
    if (v.is_object()) return v.object()->attr(name);
    if (!v.is_data()) return Value();
    const Json& j = v.json();
    if (j.is_object()) {
        auto it = j.find(name);
        if (it != j.end()) return element(v, *it);
    }
    return Value();
}

}  // namespace jinja
