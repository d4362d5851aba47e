// The built-in filters, with Jinja's arguments and defaults.
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "lib/jinja/nodes.hpp"
#include "lib/text/round.hpp"

namespace jinja {

namespace {

// Turns a template value plus its call arguments into a new value, one function per filter, and
// ends by filling a name-to-function table with them. Most filters read their arguments by
// position or name through a few small helpers, compute on the value's JSON or text, and report
// bad input through fail. Dotted lookups, sort keys and ordering are shared helpers, so sort, min,
// max and unique agree on case folding and on attribute paths. Filters that build text also decide
// whether the result keeps the markup flag, because flagged text is not escaped again. Filters and
// tests that call others by name find them through the call context.
const Value* opt(const Args& a, size_t i, std::string_view name) {
    return a.get(i, name);
}

// An argument that is present is judged by its truthiness, so def matters only when the argument
// was left out.
bool flag(const Args& a, size_t i, std::string_view name, bool def = false) {
    const Value* v = a.get(i, name);
    return v ? v->truthy() : def;
}

// None and undefined count as not given and yield def; other values go through str().
std::string str_opt(const Args& a, size_t i, std::string_view name, std::string def) {
    const Value* v = a.get(i, name);
    if (!v || v->is_undefined() || v->is_none()) return def;
    return v->str();
}

// Dotted attribute path; integer parts index lists ("items.0.name").
Value attr_path(const Value& v, const std::string& path) {
    Value cur = v;
    size_t start = 0;
    // The <= lets a final empty part through: for the path "a." the second round starts at 2, the
    // size of the path, and looks up an empty name.
    while (start <= path.size()) {
        const size_t dot = path.find('.', start);
        const std::string part =
            path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // The emptiness check is needed because find_first_not_of also returns npos for an empty
        // part, which would then reach stoll and throw.
        const bool digits =
            !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
        // For "items.0.name" this does an attribute lookup of items, an index lookup of 0 and an
        // attribute lookup of name. A part such as "-1" is not all digits, so it is looked up as a
        // name.
        cur = digits ? getitem_value(cur, Value(Json(std::stoll(part)))) : getattr_value(cur, part);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return cur;
}

// Only strings are folded. The folded copy serves for comparison alone; callers return the
// original item, so its case is kept.
Value sort_key(const Value& v, bool case_sensitive) {
    if (!case_sensitive && v.is_string()) return Value(Json(to_lower(v.string())));
    return v;
}

// Builds the function that maps an item to its comparison key. The keyword "attribute" wins over
// the positional argument at attr_pos, which differs by filter: 2 for sort, 1 for min, max and
// unique. Without an attribute the item itself is the key.
std::function<Value(const Value&)> key_fn(const Args& a, size_t attr_pos, bool case_sensitive) {
    const Value* at = a.find("attribute");
    if (!at && attr_pos < a.pos.size()) at = &a.pos[attr_pos];
    if (at && !at->is_none() && !at->is_undefined()) {
        std::vector<std::string> paths;
        const std::string s = at->is_string() ? at->string() : at->str();
        size_t st = 0;
        while (true) {
            const size_t c = s.find(',', st);
            // Splits at commas and strips each piece, so "last, first" gives the two paths "last"
            // and "first".
            paths.push_back(python_str_strip(s.substr(st, c == std::string::npos ? c : c - st), "",
                                             true, true));
            if (c == std::string::npos) break;
            st = c + 1;
        }
        // Paths and the case flag are captured by value, because the returned function outlives
        // the locals of this call.
        return [paths, case_sensitive](const Value& v) {
            if (paths.size() == 1) return sort_key(attr_path(v, paths[0]), case_sensitive);
            // With several paths the key is an array holding one part per path in the order
            // written, and case folding is applied to each part separately.
            Json parts = Json::array();
            for (const auto& p : paths)
                parts.push_back(sort_key(attr_path(v, p), case_sensitive).json());
            return Value(std::move(parts));
        };
    }
    return [case_sensitive](const Value& v) { return sort_key(v, case_sensitive); };
}

Value f_default(CallCtx&, const Value& v, const Args& a) {
    const bool boolean = flag(a, 1, "boolean");
    // Without boolean only an undefined value is replaced, so 0|default(5) stays 0; with boolean
    // set, a falsy value is replaced too and the result is 5.
    if (v.is_undefined() || (boolean && !v.truthy())) {
        const Value* d = opt(a, 0, "default_value");
        return d ? *d : Value(Json(""));
    }
    return v;
}

Value f_escape(CallCtx&, const Value& v, const Args&) {
    // Text already flagged as markup is returned as it is, since a second pass would turn "&amp;"
    // into "&amp;amp;".
    if (v.is_markup()) return v;
    return Value(Markup{escape(v.str())});
}

// Sets the flag without touching the characters, so later steps that honour the flag will not
// escape them. The template author vouches for the content.
Value f_safe(CallCtx&, const Value& v, const Args&) {
    if (v.is_markup()) return v;
    return Value(Markup{v.str()});
}

Value f_length(CallCtx&, const Value& v, const Args&) {
    if (v.is_undefined()) return Value(Json(0));
    // Counts characters, not bytes. Strings must be handled before the container case, because
    // size() on a JSON string is 1 whatever its length.
    if (v.is_string()) return Value(Json(static_cast<long long>(utf8_length(v.string()))));
    if (v.is_data() && (v.json().is_array() || v.json().is_object()))
        return Value(Json(static_cast<long long>(v.json().size())));
    fail("object of type '" + std::string(v.json().type_name()) + "' has no len()");
}

Value f_join(CallCtx& cc, const Value& v, const Args& a) {
    const Value* dv = opt(a, 0, "d");
    const Value sep = dv ? *dv : Value(Json(""));
    std::vector<Value> items = to_list(v);
    const Value* at = opt(a, 1, "attribute");
    if (at && !at->is_none()) {
        const std::string path = at->str();
        // The attribute replaces the item before the markup check below, so the check sees the
        // values that are really joined.
        for (auto& it : items) it = attr_path(it, path);
    }
    bool markup = false;
    // One markup piece, separator included, makes the whole result markup, and then each plain
    // piece has to be escaped. This must be settled before the first piece is written. Joining
    // plain "<b>" and markup "<i>x</i>" with a plain "-" gives "&lt;b&gt;-<i>x</i>". With
    // autoescape off nothing is escaped and the result is plain.
    if (cc.autoescape) {
        markup = sep.is_markup();
        for (const auto& it : items) markup = markup || it.is_markup();
    }
    std::string out;
    bool first = true;
    for (const auto& it : items) {
        if (!first) {
            if (markup && !sep.is_markup())
                escape_to(out, sep.str());
            else
                sep.str_to(out);
        }
        first = false;
        if (markup && !it.is_markup())
            escape_to(out, it.str());
        else
            it.str_to(out);
    }
    return markup_or_string(std::move(out), markup);
}

// Applies a text function and gives the result the same markup flag as the input. Values that are
// not strings are rendered with str() first.
Value soft_text(const Value& v, std::string (*fn)(std::string_view)) {
    if (v.is_string()) return markup_or_string(fn(v.string()), v.is_markup());
    return markup_or_string(fn(v.str()), v.is_markup());
}

Value f_upper(CallCtx&, const Value& v, const Args&) {
    return soft_text(v, to_upper);
}
Value f_lower(CallCtx&, const Value& v, const Args&) {
    return soft_text(v, to_lower);
}
// Jinja's title: words start after white space, '-', '(', '{', '[' or '<'.
std::string jinja_title(std::string_view s) {
    std::string out;
    bool start = true;
    bool ascii = true;
    // Pure ASCII text can be changed byte by byte in place; one byte of 0x80 or more sends the
    // whole text to the slower path by characters.
    for (unsigned char c : s) ascii = ascii && c < 0x80;
    if (ascii) {
        out.assign(s);
        for (char& c : out) {
            // The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and
            // carriage return.
            if (c == '-' || c == '(' || c == '{' || c == '[' || c == '<' || c == ' ' ||
                (c >= '\t' && c <= '\r')) {
                start = true;
                continue;
            }
            if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (!start && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            // Any character that is no separator ends the word start, digits and quotes included:
            // "3D" becomes "3d" and "it's" becomes "It's".
            start = false;
        }
        return out;
    }
    for (auto c : utf8_chars(s)) {
        // The size check keeps isspace to single-byte characters; bytes of longer sequences are
        // never tested on their own.
        const bool sep = c == "-" || c == "(" || c == "{" || c == "[" || c == "<" ||
                         (c.size() == 1 && std::isspace(static_cast<unsigned char>(c[0])));
        if (sep) {
            out += c;
            start = true;
            continue;
        }
        // Appends to a new string instead of editing in place, since a changed character may need
        // a different number of bytes.
        out += start ? to_upper(c) : to_lower(c);
        start = false;
    }
    return out;
}

Value f_title(CallCtx&, const Value& v, const Args&) {
    return soft_text(v, jinja_title);
}
Value f_capitalize(CallCtx&, const Value& v, const Args&) {
    return soft_text(v, to_capitalize);
}

Value f_trim(CallCtx&, const Value& v, const Args& a) {
    const std::string chars = str_opt(a, 0, "chars", "");
    return markup_or_string(python_str_strip(v.str(), chars, true, true), v.is_markup());
}

Value f_replace(CallCtx& cc, const Value& v, const Args& a) {
    if (a.pos.size() < 2) fail("replace needs the old and the new text");
    Args m;
    // Arguments are rebuilt as text: the old text starts out plain, while the new text keeps its
    // markup flag if it has one.
    m.pos = {Value(Json(a.pos[0].str())),
             a.pos[1].is_markup() ? a.pos[1] : Value(Json(a.pos[1].str()))};
    if (const Value* c = opt(a, 2, "count"); c && !c->is_none()) m.pos.push_back(*c);
    // With autoescape off the flags play no part, so subject and replacement are both reduced to
    // plain strings and the result carries no markup.
    if (!cc.autoescape) {
        m.pos[1] = Value(Json(a.pos[1].str()));
        return call_method(Value(Json(v.str())), "replace", m, nullptr);
    }
    Value s = v;
    // If either argument is markup, a plain subject is escaped and raised to markup first, so that
    // escaped and unescaped text are not mixed.
    if ((a.pos[0].is_markup() || a.pos[1].is_markup()) && !v.is_markup())
        s = Value(Markup{escape(v.str())});
    else if (!v.is_string())
        s = Value(Json(v.str()));
    if (s.is_markup()) {
        // The subject is now escaped text, so a plain search text must be escaped to match it: "&"
        // has to be looked for as "&amp;".
        if (!a.pos[0].is_markup()) m.pos[0] = Value(Json(escape(a.pos[0].str())));
    }
    return call_method(s, "replace", m, nullptr);
}

Value f_round(CallCtx&, const Value& v, const Args& a) {
    const Value* pv = opt(a, 0, "precision");
    const long long prec = pv ? to_int(pv->json()) : 0;
    const std::string method = str_opt(a, 1, "method", "common");
    if (!v.is_number() && !(v.is_data() && v.json().is_boolean())) fail("round needs a number");
    const Json& j = v.json();
    if (method == "common") {
        if (is_int(j)) {
            // An integer has no decimals to round, so it is returned unchanged and never passes
            // through a double, which could lose digits above 2^53.
            if (prec >= 0) return Value(Json(to_int(j)));
            // A negative precision rounds to tens, hundreds and so on, and the result is turned
            // back into an integer: 1234 with precision -2 gives 1200.
            const double r = text::round_half_even(to_double(j), static_cast<int>(prec));
            return Value(Json(float_to_int(r)));
        }
        return Value(Json(text::round_half_even(to_double(j), static_cast<int>(prec))));
    }
    if (method != "ceil" && method != "floor") fail("method must be common, ceil or floor");
    // Scales, rounds in one direction and scales back: 2.341 with ceil and precision 2 becomes
    // 234.1, then 235, then 2.35. The result is a float even for integer input.
    const double f = std::pow(10.0, static_cast<double>(prec));
    const double x = to_double(j) * f;
    return Value(Json((method == "ceil" ? std::ceil(x) : std::floor(x)) / f));
}

// Python's int()/float() of a string; false when it is no number.
bool parse_int(std::string s, int base, long long& out) {
    s = python_str_strip(s, "", true, true);
    std::string t;
    for (size_t i = 0; i < s.size(); ++i) {
        // An underscore is dropped only between two letters or digits. "1_000" is read as 1000,
        // while in "_1" or "1__0" it stays and makes strtoll stop early, so the text is refused.
        if (s[i] == '_' && i > 0 && i + 1 < s.size() &&
            std::isalnum(static_cast<unsigned char>(s[i - 1])) &&
            std::isalnum(static_cast<unsigned char>(s[i + 1])))
            continue;
        t += s[i];
    }
    if (t.empty()) return false;
    size_t b = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    // The prefix is removed after an optional sign, so "-0xff" becomes "-ff" and the sign still
    // reaches strtoll.
    if (base == 16 && t.compare(b, 2, "0x") == 0) t.erase(b, 2);
    if (b >= t.size()) return false;
    // strtoll sets errno on failure but does not clear it on success, so an old value would be
    // mistaken for an error.
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(t.c_str(), &end, base);
    // The whole text must be consumed, and the first character after the sign must be a letter or
    // digit. The second condition refuses "0x-5", which has become "-5" by now and would otherwise
    // be accepted.
    const bool whole =
        end == t.c_str() + t.size() && std::isalnum(static_cast<unsigned char>(t[b]));
    // Fails instead of returning false, because on false f_int would try the same digits again as
    // a float.
    if (whole && errno == ERANGE) fail("integer does not fit in 64 bits");
    return errno == 0 && whole;
}

bool parse_float(const std::string& s0, double& out) {
    const std::string s = python_str_strip(s0, "", true, true);
    if (s.empty()) return false;
    const std::string low = to_lower(s);
    // The special words are matched here, regardless of case, because the character check below
    // would refuse them.
    for (const char* w :
         {"inf", "+inf", "-inf", "infinity", "+infinity", "-infinity", "nan", "+nan", "-nan"})
        if (low == w) {
            out =
                low.find("nan") != std::string::npos ? NAN : (low[0] == '-' ? -INFINITY : INFINITY);
            return true;
        }
    // strtod also reads forms such as the hexadecimal "0x1p3"; limiting the characters keeps those
    // out.
    if (s.find_first_not_of("0123456789+-.eE_") != std::string::npos) return false;
    std::string t;
    for (char c : s)
        if (c != '_') t += c;
    char* end = nullptr;
    out = std::strtod(t.c_str(), &end);
    // Text with something left over is no number: for "1.5.2" strtod stops after "1.5" and the
    // result is false.
    return end == t.c_str() + t.size();
}

Value f_int(CallCtx&, const Value& v, const Args& a) {
    const Value* dv = opt(a, 0, "default");
    const Value def = dv ? *dv : Value(Json(0));
    const Value* bv = opt(a, 1, "base");
    // The base matters only for string input; numbers and booleans ignore it.
    const int base = bv ? static_cast<int>(to_int(bv->json())) : 10;
    if (v.is_string()) {
        long long x;
        if (parse_int(v.string(), base, x)) return Value(Json(x));
        double d;
        // Text that is no integer gets a second chance as a float, so "3.7" is read as 3.7 and
        // then converted. "inf" and "nan" parse too but have no integer form, so they yield the
        // default.
        if (parse_float(v.string(), d) && std::isfinite(d)) return Value(Json(float_to_int(d)));
        return def;
    }
    if (v.is_data() && (v.json().is_number() || v.json().is_boolean())) {
        const Json& j = v.json();
        // Integers skip the double conversion, which could not hold every value above 2^53
        // exactly.
        if (is_int(j)) return Value(Json(to_int(j)));
        const double d = to_double(j);
        if (!std::isfinite(d)) return def;
        return Value(Json(float_to_int(d)));
    }
    return def;
}

Value f_float(CallCtx&, const Value& v, const Args& a) {
    const Value* dv = opt(a, 0, "default");
    const Value def = dv ? *dv : Value(Json(0.0));
    if (v.is_string()) {
        double d;
        // Unlike f_int this accepts "inf" and "nan", since a float can hold them.
        if (parse_float(v.string(), d)) return Value(Json(d));
        return def;
    }
    if (v.is_data() && (v.json().is_number() || v.json().is_boolean()))
        return Value(Json(to_double(v.json())));
    return def;
}

Value f_string(CallCtx&, const Value& v, const Args&) {
    if (v.is_markup()) return v;
    return Value(Json(v.str()));
}

Value f_first(CallCtx&, const Value& v, const Args&) {
    if (v.is_data() && v.json().is_array())
        return v.json().empty() ? Value() : getitem_value(v, Value(Json(0)));
    Value out;
    bool got = false;
    if (v.is_data() || v.is_markup()) {
        // The callback has no way to end the walk, so it runs for each item and the got flag makes
        // it ignore all but the first.
        for_each_item(v, [&](Value x) {
            if (!got) out = std::move(x);
            got = true;
        });
    }
    return out;
}

Value f_last(CallCtx&, const Value& v, const Args&) {
    if (v.is_data() && v.json().is_array())
        return v.json().empty() ? Value() : getitem_value(v, Value(Json(-1)));
    const auto items = to_list(v);
    return items.empty() ? Value() : items.back();
}

// Computes each key once, not once per comparison, and sorts pairs of key and original index. The
// index is not compared; it only leads back to the item.
std::vector<Value> sorted(std::vector<Value> items, const std::function<Value(const Value&)>& key,
                          bool reverse) {
    std::vector<std::pair<Value, size_t>> keyed;
    keyed.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) keyed.emplace_back(key(items[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& x, const auto& y) {
        const int c = compare_values(x.first, y.first);
        // Reversal swaps the comparison and does not flip the finished list, so items with equal
        // keys keep their input order in both directions. Both tests are strict, as stable_sort
        // needs: equal keys must compare false.
        return reverse ? c > 0 : c < 0;
    });
    std::vector<Value> out;
    out.reserve(items.size());
    // Each index occurs exactly once in keyed, so an item is moved out only one time.
    for (auto& [k, i] : keyed) out.push_back(std::move(items[i]));
    return out;
}

Value f_sort(CallCtx&, const Value& v, const Args& a) {
    const bool reverse = flag(a, 0, "reverse");
    const bool cs = flag(a, 1, "case_sensitive");
    // The positional order is reverse, case_sensitive, attribute, hence position 2 for the
    // attribute.
    return list_value(sorted(to_list(v), key_fn(a, 2, cs), reverse));
}

Value f_dictsort(CallCtx&, const Value& v, const Args& a) {
    const bool cs = flag(a, 0, "case_sensitive");
    const std::string by = str_opt(a, 1, "by", "key");
    const bool reverse = flag(a, 2, "reverse");
    if (by != "key" && by != "value") fail("You can only sort by either \"key\" or \"value\"");
    std::vector<Value> pairs;
    // Each member becomes a [key, value] pair, and those pairs are also what the caller gets back.
    // A value that is not a mapping gives an empty list.
    if (v.is_data() && v.json().is_object())
        for (const auto& [k, x] : v.json().items()) pairs.emplace_back(Json::array({k, x}));
    const size_t idx = by == "key" ? 0 : 1;
    return list_value(sorted(
        std::move(pairs), [&](const Value& p) { return sort_key(Value(p.json()[idx]), cs); },
        reverse));
}

bool run_test(CallCtx& cc, const std::string& name, const Value& v, const Args& a) {
    const auto& tests = cc.ex.rs.st.tests;
    auto it = tests.find(name);
    if (it == tests.end()) fail("no test named '" + name + "'");
    return it->second(cc, v, a);
}

Value run_filter(CallCtx& cc, const std::string& name, const Value& v, const Args& a) {
    const auto& filters = cc.ex.rs.st.filters;
    auto it = filters.find(name);
    if (it == filters.end()) fail("no filter named '" + name + "'");
    return it->second(cc, v, a);
}

// Shared body of the four select and reject filters: attr says whether the first argument names an
// attribute, keep_if which test outcome keeps an item.
Value select_impl(CallCtx& cc, const Value& v, const Args& a, bool attr, bool keep_if) {
    std::vector<Value> out;
    size_t k = 0;
    std::string path;
    if (attr) {
        if (a.pos.empty()) fail("selectattr needs an attribute");
        path = a.pos[k++].str();
    }
    std::string test;
    Args targs;
    // k is the next unread positional argument. For selectattr("age", "ge", 18) the path is "age",
    // the test is "ge" and the test receives 18. Without attr the test name comes first.
    if (k < a.pos.size()) {
        test = a.pos[k++].str();
        targs.pos.assign(a.pos.begin() + static_cast<long>(k), a.pos.end());
    }
    targs.kw = a.kw;
    for (auto& item : to_list(v)) {
        const Value x = attr ? attr_path(item, path) : item;
        // Without a test name the value's own truthiness decides.
        const bool r = test.empty() ? x.truthy() : run_test(cc, test, x, targs);
        // The test sees the attribute, but the whole item is kept. Moving it is fine because x was
        // computed before and the item is not used again.
        if (r == keep_if) out.push_back(std::move(item));
    }
    return list_value(out);
}

Value f_select(CallCtx& cc, const Value& v, const Args& a) {
    return select_impl(cc, v, a, false, true);
}
Value f_reject(CallCtx& cc, const Value& v, const Args& a) {
    return select_impl(cc, v, a, false, false);
}
Value f_selectattr(CallCtx& cc, const Value& v, const Args& a) {
    return select_impl(cc, v, a, true, true);
}
Value f_rejectattr(CallCtx& cc, const Value& v, const Args& a) {
    return select_impl(cc, v, a, true, false);
}

Value f_map(CallCtx& cc, const Value& v, const Args& a) {
    std::vector<Value> out;
    if (v.is_none()) return list_value(out);
    // The attribute is accepted only as a keyword, because the first positional argument is taken
    // as a filter name.
    if (const Value* at = a.find("attribute")) {
        const std::string path = at->str();
        const Value* def = a.find("default");
        for (auto& item : to_list(v)) {
            Value x = attr_path(item, path);
            // The default stands in for undefined only; an attribute that is present but None or 0
            // is kept.
            if (x.is_undefined() && def) x = *def;
            out.push_back(std::move(x));
        }
        return list_value(out);
    }
    if (a.pos.empty()) fail("map needs a filter name or attribute=");
    const std::string name = a.pos[0].str();
    Args fargs;
    // Everything after the filter name is handed on, so map("round", 2) runs round with precision
    // 2 on each item. Keyword arguments go along unchanged.
    fargs.pos.assign(a.pos.begin() + 1, a.pos.end());
    fargs.kw = a.kw;
    // The filter name is looked up once per item, so with an empty list an unknown name raises no
    // error.
    for (auto& item : to_list(v)) out.push_back(run_filter(cc, name, item, fargs));
    bool markup = false;
    for (const auto& x : out) markup = markup || x.is_markup();
    if (!markup) return list_value(out);
    // Safe strings lose their mark inside a list; keep them escaped-safe by escaping others now.
    return list_value(out);
}

Value f_sum(CallCtx&, const Value& v, const Args& a) {
    const Value* at = opt(a, 0, "attribute");
    const Value* st = opt(a, 1, "start");
    // Adding begins from start and goes from left to right through the template's own "+", so what
    // can be summed depends on that operator and on the type of start.
    Value total = st ? *st : Value(Json(0));
    for (auto& item : to_list(v)) {
        const Value x = at && !at->is_none() ? attr_path(item, at->str()) : item;
        total = binary_op("+", total, x);
    }
    return total;
}

Value f_tojson(CallCtx&, const Value& v, const Args&) {
    if (v.is_undefined()) fail("Object of type Undefined is not JSON serializable");
    if (v.is_object()) fail("object is not JSON serializable");
    // The result is flagged as markup so that autoescaping does not rewrite the quotes in the
    // JSON.
    return Value(Markup{tojson_html(v.json())});
}

Value f_format(CallCtx&, const Value& v, const Args& a) {
    if (!a.pos.empty() && !a.kw.empty())
        fail("can't handle positional and keyword arguments at the same time");
    if (!a.kw.empty()) {
        // Keyword arguments are gathered into one object so that the format text can pick them by
        // name, as in "%(name)s".
        Json m = Json::object();
        for (const auto& [k, x] : a.kw) m[k] = x.json();
        const Value mv(std::move(m));
        return markup_or_string(percent_format(v.str(), {mv}, &mv.json()), v.is_markup());
    }
    if (v.is_markup()) {
        std::vector<Value> esc = a.pos;
        // The result will be flagged as markup, so plain string arguments are escaped first. Other
        // types are left alone so that numeric conversions such as %d still receive numbers.
        for (auto& x : esc)
            if (x.is_string() && !x.is_markup()) x = Value(Json(escape(x.string())));
        return Value(Markup{percent_format(v.string(), esc, nullptr)});
    }
    if (v.is_string()) return Value(Json(percent_format(v.string(), a.pos, nullptr)));
    return Value(Json(percent_format(v.str(), a.pos, nullptr)));
}

Value f_truncate(CallCtx&, const Value& v, const Args& a) {
    const Value* lv = opt(a, 0, "length");
    const long long length = lv ? to_int(lv->json()) : 255;
    const bool killwords = flag(a, 1, "killwords");
    const std::string end = str_opt(a, 2, "end", "...");
    const Value* lw = opt(a, 3, "leeway");
    const long long leeway = lw && !lw->is_none() ? to_int(lw->json()) : 5;
    const long long endlen = static_cast<long long>(utf8_length(end));
    // The end text counts towards length, so a shorter length would leave a negative number of
    // characters to keep.
    if (length < endlen)
        fail("expected length >= " + std::to_string(endlen) + ", got " + std::to_string(length));
    if (leeway < 0) fail("expected leeway >= 0, got " + std::to_string(leeway));
    // Leeway avoids cutting off just a few characters: with length 10 and leeway 5, a text of 15
    // characters is returned whole, while one of 16 is cut to 7 characters plus "...".
    if (v.is_data() && v.json().is_string() &&
        static_cast<long long>(utf8_length(v.string())) <= length + leeway)
        return v;
    const std::string s = v.str();
    if (static_cast<long long>(utf8_length(s)) <= length + leeway) return Value(Json(s));
    // The first length - endlen characters.
    size_t cut = 0;
    for (long long k = 0; k < length - endlen && cut < s.size(); ++k) {
        // Steps over one lead byte and then its continuation bytes, which have the form 10xxxxxx,
        // so the cut never splits a character.
        ++cut;
        while (cut < s.size() && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) ++cut;
    }
    std::string head = s.substr(0, cut);
    if (killwords) return Value(Json(head + end));
    // Drops the word that was cut. With length 11, "hello wonderful day" is first cut to "hello
    // wo" and then gives "hello...", whereas killwords gives "hello wo...". A head without a space
    // is kept as it is.
    const size_t sp = head.rfind(' ');
    if (sp != std::string::npos) head.resize(sp);
    return Value(Json(head + end));
}

Value f_list(CallCtx&, const Value& v, const Args&) {
    return list_value(to_list(v));
}

Value f_items(CallCtx&, const Value& v, const Args&) {
    Json out = Json::array();
    // Undefined acts as an empty mapping, while any other value that is no mapping is an error.
    if (v.is_undefined()) return Value(std::move(out));
    if (!v.is_data() || !v.json().is_object()) fail("can only get item pairs from a mapping");
    for (const auto& [k, x] : v.json().items()) out.push_back(Json::array({k, x}));
    return Value(std::move(out));
}

Value f_batch(CallCtx&, const Value& v, const Args& a) {
    const Value* lc = opt(a, 0, "linecount");
    if (!lc) fail("batch needs a line count");
    const long long n = to_int(lc->json());
    if (n <= 0) fail("batch size must be positive");
    const Value* fill = opt(a, 1, "fill_with");
    Json out = Json::array(), cur = Json::array();
    for (auto& item : to_list(v)) {
        cur.push_back(to_element(item));
        if (static_cast<long long>(cur.size()) == n) {
            out.push_back(std::move(cur));
            // A moved-from value must not be filled further, so the next group starts from a fresh
            // array.
            cur = Json::array();
        }
    }
    if (!cur.empty()) {
        // The line count comes from the template and may be far larger than the list, so it is
        // checked before padding begins. With seven items, n = 3 and fill 0 the last group is [7,
        // 0, 0]; without a fill value it stays [7].
        if (fill && !fill->is_none()) check_items(static_cast<size_t>(n));
        if (fill && !fill->is_none())
            while (static_cast<long long>(cur.size()) < n) cur.push_back(to_element(*fill));
        out.push_back(std::move(cur));
    }
    return Value(std::move(out));
}

Value f_abs(CallCtx&, const Value& v, const Args&) {
    if (!v.is_data() || !(v.json().is_number() || v.json().is_boolean()))
        fail("bad operand type for abs()");
    const Json& j = v.json();
    if (is_int(j)) return Value(Json(std::llabs(to_int(j))));
    return Value(Json(std::fabs(to_double(j))));
}

// Returns the original item, not its key, so folding or an attribute affects only the comparison.
// An empty list gives a default Value.
Value min_max(const Value& v, const Args& a, bool want_max) {
    const bool cs = flag(a, 0, "case_sensitive");
    auto key = key_fn(a, 1, cs);
    const auto items = to_list(v);
    if (items.empty()) return Value();
    size_t best = 0;
    Value bk = key(items[0]);
    for (size_t i = 1; i < items.size(); ++i) {
        Value k = key(items[i]);
        const int c = compare_values(k, bk);
        // The strict comparison lets the first of several equal items win, for min and max alike.
        if (want_max ? c > 0 : c < 0) {
            best = i;
            bk = std::move(k);
        }
    }
    return items[best];
}

Value f_min(CallCtx&, const Value& v, const Args& a) {
    return min_max(v, a, false);
}
Value f_max(CallCtx&, const Value& v, const Args& a) {
    return min_max(v, a, true);
}

// Writes a text that two values share exactly when they are equal (1 == 1.0 == true).
void equality_key(std::string& out, const Value& v);

// A leading letter or bracket tells the types apart, so the number 1 ("n1") and the string "1"
// ("s1:1") do not collide.
void equality_key_json(std::string& out, const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            out += 'N';
            return;
        case Json::value_t::boolean:
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            out += 'n';
            // true, 1 and 1.0 all become "n1". Unsigned numbers are written as they are, since
            // they may exceed the signed 64-bit range.
            out += python_repr(is_int(j) && !j.is_number_unsigned() ? Json(to_int(j)) : j);
            return;
        case Json::value_t::number_float: {
            const double d = j.get<double>();
            // A whole float is written like an integer. The bound lies just below 2^63, about
            // 9.22e18, so the cast cannot overflow; larger values, infinities and NaN take the 'f'
            // form.
            if (d == std::trunc(d) && std::fabs(d) < 9.2e18) {
                out += 'n';
                out += std::to_string(static_cast<long long>(d));
            } else {
                out += 'f';
                out += python_float(d);
            }
            return;
        }
        case Json::value_t::array:
            out += '[';
            for (const auto& e : j) {
                equality_key_json(out, e);
                out += ',';
            }
            out += ']';
            return;
        case Json::value_t::object: {
            std::vector<std::string> parts;
            for (const auto& [k, e] : j.items()) {
                // The length before the key marks where the key ends, so key text cannot run into
                // the value: {"a": 1} is written as "{1:an1,}".
                std::string p = std::to_string(k.size()) + ':' + k;
                equality_key_json(p, e);
                parts.push_back(std::move(p));
            }
            // Sorting makes two objects equal whatever the order of their members.
            std::sort(parts.begin(), parts.end());
            out += '{';
            for (const auto& p : parts) out += p + ',';
            out += '}';
            return;
        }
        default:
            break;
    }
    const std::string_view text = j.is_string() ? std::string_view(j.get_ref<const std::string&>())
                                  : is_safe_json(j) ? safe_text(j)
                                                    : std::string_view();
    // The length prefix stops separators inside a string from imitating structure: ["a,b"] gives
    // "[s3:a,b,]" and ["a", "b"] gives "[s1:a,s1:b,]".
    out += 's';
    out += std::to_string(text.size());
    out += ':';
    out += text;
}

void equality_key(std::string& out, const Value& v) {
    if (v.is_undefined()) {
        out += 'U';
    } else if (v.is_object()) {
        out += 'o';
        // Objects are compared by identity, so only the same object counts as a duplicate.
        out += std::to_string(reinterpret_cast<std::uintptr_t>(v.object()));
    } else {
        equality_key_json(out, v.json());
    }
}

Value f_unique(CallCtx&, const Value& v, const Args& a) {
    const bool cs = flag(a, 0, "case_sensitive");
    auto key = key_fn(a, 1, cs);
    std::unordered_set<std::string> seen;
    std::vector<Value> out;
    std::string k;
    for (auto& item : to_list(v)) {
        k.clear();
        equality_key(k, key(item));
        // insert reports whether the key was new, so the first of several duplicates stays, in
        // input order. Case is folded by default: of "A" and "a" only "A" remains.
        if (seen.insert(k).second) out.push_back(std::move(item));
    }
    return list_value(out);
}

// Percent-encodes byte by byte. For a query string a space becomes "+" and "/" is encoded, so "a
// b/c" gives "a+b%2Fc"; otherwise it gives "a%20b/c".
std::string url_quote(const std::string& s, bool for_qs) {
    std::string out;
    // The unsigned type matters: isalnum needs a non-negative value, and a negative char would
    // print as more than two hex digits and not fit the buffer.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '_' || c == '.' || c == '-' || c == '~' ||
            (!for_qs && c == '/')) {
            out += char(c);
        } else if (for_qs && c == ' ') {
            out += '+';
        } else {
            char b[4];
            std::snprintf(b, sizeof b, "%%%02X", c);
            out += b;
        }
    }
    return out;
}

Value f_urlencode(CallCtx&, const Value& v, const Args&) {
    if (v.is_string()) return Value(Json(url_quote(v.string(), false)));
    if (v.is_data() && (v.json().is_object() || v.json().is_array())) {
        std::string out;
        // Joins key=value parts with "&", quoting both sides in query-string form, so {"q": "a b"}
        // gives "q=a+b".
        auto add = [&](const Json& k, const Json& x) {
            if (!out.empty()) out += '&';
            out += url_quote(Value(k).str(), true) + "=" + url_quote(Value(x).str(), true);
        };
        if (v.json().is_object()) {
            for (const auto& [k, x] : v.json().items()) add(Json(k), x);
        } else {
            for (const auto& p : v.json()) {
                // A list must consist of two-element arrays; these keep their order and may repeat
                // a key, which a mapping cannot.
                if (!p.is_array() || p.size() != 2) fail("urlencode needs pairs");
                add(p[0], p[1]);
            }
        }
        return Value(Json(out));
    }
    return Value(Json(url_quote(v.str(), false)));
}

std::string html_unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        const size_t semi = s.find(';', i);
        // With no semicolon within ten characters the ampersand is taken as ordinary text.
        if (semi == std::string::npos || semi - i > 10) {
            out += s[i];
            continue;
        }
        const std::string ent = s.substr(i + 1, semi - i - 1);
        std::string rep;
        if (ent == "amp")
            rep = "&";
        else if (ent == "lt")
            rep = "<";
        else if (ent == "gt")
            rep = ">";
        else if (ent == "quot")
            rep = "\"";
        else if (ent == "apos")
            rep = "'";
        else if (ent == "nbsp")
            rep = "\u00a0";
        else if (!ent.empty() && ent[0] == '#') {
            const bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
            char* end = nullptr;
            const std::string digits = ent.substr(hex ? 2 : 1);
            const unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            // Requires that all digits were read and that the code lies between 1 and 0x10FFFF,
            // the last Unicode code point. "&#65;" and "&#x41;" both give "A".
            if (!digits.empty() && *end == 0 && cp > 0 && cp < 0x110000) {
                icu::UnicodeString u(static_cast<UChar32>(cp));
                u.toUTF8String(rep);
            }
        }
        // An unknown entity keeps its ampersand, and the loop goes on with the next character, so
        // the text comes out unchanged.
        if (rep.empty()) {
            out += s[i];
            continue;
        }
        out += rep;
        // Continues behind the semicolon without reading the replacement again, so "&amp;lt;"
        // becomes "&lt;" and not "<".
        i = semi;
    }
    return out;
}

Value f_striptags(CallCtx&, const Value& v, const Args&) {
    std::string s = v.str();
    std::string t;
    for (size_t i = 0; i < s.size();) {
        // Comments go first because they may contain '>': in "<!-- a > b -->x" the tag pass would
        // stop at the first '>' and leave " b -->x". An unclosed comment is left for the next
        // pass.
        if (s.compare(i, 4, "<!--") == 0) {
            const size_t e = s.find("-->", i + 4);
            if (e != std::string::npos) {
                i = e + 3;
                continue;
            }
        }
        t += s[i++];
    }
    std::string u;
    for (size_t i = 0; i < t.size();) {
        if (t[i] == '<') {
            // A '<' with no '>' after it is kept as text.
            const size_t e = t.find('>', i + 1);
            if (e != std::string::npos) {
                i = e + 1;
                continue;
            }
        }
        u += t[i++];
    }
    std::string joined;
    for (auto c : utf8_chars(u)) {
        const bool ws = c == " " || c == "\t" || c == "\n" || c == "\r" || c == "\f" || c == "\v";
        if (ws) {
            // A run of white space becomes one space, and leading white space is dropped because
            // joined is still empty.
            if (!joined.empty() && joined.back() != ' ') joined += ' ';
        } else {
            joined += c;
        }
    }
    if (!joined.empty() && joined.back() == ' ') joined.pop_back();
    // Entities are decoded last, so that "&lt;b&gt;" ends up as the text "<b>" and is not removed
    // as a tag. The result is not flagged as markup.
    return Value(Json(html_unescape(joined)));
}

Value f_wordcount(CallCtx&, const Value& v, const Args&) {
    const std::string s = v.str();
    long long n = 0;
    bool in_word = false;
    int32_t i = 0;
    const int32_t len = static_cast<int32_t>(s.size());
    while (i < len) {
        UChar32 c;
        // U8_NEXT advances i past one character and sets c negative for malformed bytes, which
        // then count as a word break.
        U8_NEXT(s.data(), i, len, c);
        // Words are runs of letters, digits, underscores and non-spacing marks. The marks keep a
        // letter with a combining accent in one word, while the apostrophe splits "it's" into two.
        const bool w =
            c == '_' || (c >= 0 && (u_isalnum(c) || u_charType(c) == U_NON_SPACING_MARK));
        if (w && !in_word) ++n;
        in_word = w;
    }
    return Value(Json(n));
}

Value f_reverse(CallCtx&, const Value& v, const Args&) {
    if (v.is_string()) {
        auto cs = utf8_chars(v.string());
        std::string out;
        // Reversing whole characters instead of bytes keeps multi-byte sequences valid.
        for (auto it = cs.rbegin(); it != cs.rend(); ++it) out += *it;
        return markup_or_string(std::move(out), v.is_markup());
    }
    auto items = to_list(v);
    std::reverse(items.begin(), items.end());
    return list_value(items);
}

Value f_attr(CallCtx&, const Value& v, const Args& a) {
    if (a.pos.empty()) fail("attr needs a name");
    // The name is passed on whole; unlike in attr_path, dots in it do not split it.
    return getattr_value(v, a.pos[0].str());
}

Value f_center(CallCtx&, const Value& v, const Args& a) {
    const Value* wv = opt(a, 0, "width");
    const long long w = wv ? to_int(wv->json()) : 80;
    const std::string s = v.str();
    const long long len = static_cast<long long>(utf8_length(s));
    // Returning here also covers a zero or negative width, so the casts to size_t below see only
    // positive values.
    if (len >= w) return Value(Json(s));
    check_size(static_cast<size_t>(w));
    const long long total = w - len;
    // An odd remainder puts its extra space on the left only when the width is odd too. "ab" in
    // width 5 gets 2 on the left and 1 on the right; "a" in width 4 gets 1 and 2.
    const long long left = total / 2 + (total & w & 1);
    return Value(Json(std::string(static_cast<size_t>(left), ' ') + s +
                      std::string(static_cast<size_t>(total - left), ' ')));
}

Value f_indent(CallCtx&, const Value& v, const Args& a) {
    const Value* wv = opt(a, 0, "width");
    // A string is used as the indent itself, so its width here is not used for padding. A negative
    // number is raised to 0, which keeps the cast to size_t valid.
    const long long width = wv && !wv->is_string() ? std::max(0LL, to_int(wv->json())) : 4;
    check_size(static_cast<size_t>(width));
    const std::string ind =
        wv && wv->is_string() ? wv->string() : std::string(static_cast<size_t>(width), ' ');
    const bool first = flag(a, 1, "first");
    const bool blank = flag(a, 2, "blank");
    const std::string s = v.str();
    std::vector<std::string> lines;
    size_t st = 0;
    while (true) {
        const size_t p = s.find('\n', st);
        // Text that ends in a newline yields a last empty line, so that newline survives the
        // rejoining below.
        lines.push_back(s.substr(st, p == std::string::npos ? p : p - st));
        if (p == std::string::npos) break;
        st = p + 1;
    }
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        // A first line is indented on request even when blank.
        const bool add = i == 0 ? first : blank || !lines[i].empty();
        if (add) out += ind;
        out += lines[i];
        // Checked after each line, because a wide indent repeated over many short lines can grow
        // far beyond the input.
        check_size(out.size());
    }
    return markup_or_string(std::move(out), v.is_markup());
}

}  // namespace

// Assigns by name, so an entry already in the table under one of these names is replaced. Some
// functions have two names, such as "default" and "d".
void register_builtin_filters(std::unordered_map<std::string, InternalFilter>& f) {
    f["default"] = f_default;
    f["d"] = f_default;
    f["escape"] = f_escape;
    f["e"] = f_escape;
    // Leaves out the markup check of f_escape, so text that is already escaped is escaped once
    // more.
    f["forceescape"] = [](CallCtx&, const Value& v, const Args&) {
        return Value(Markup{escape(v.str())});
    };
    f["safe"] = f_safe;
    f["length"] = f_length;
    f["count"] = f_length;
    f["join"] = f_join;
    f["upper"] = f_upper;
    f["lower"] = f_lower;
    f["title"] = f_title;
    f["capitalize"] = f_capitalize;
    f["trim"] = f_trim;
    f["replace"] = f_replace;
    f["round"] = f_round;
    f["int"] = f_int;
    f["float"] = f_float;
    f["string"] = f_string;
    f["first"] = f_first;
    f["last"] = f_last;
    f["sort"] = f_sort;
    f["dictsort"] = f_dictsort;
    f["select"] = f_select;
    f["reject"] = f_reject;
    f["selectattr"] = f_selectattr;
    f["rejectattr"] = f_rejectattr;
    f["map"] = f_map;
    f["sum"] = f_sum;
    f["tojson"] = f_tojson;
    f["format"] = f_format;
    f["truncate"] = f_truncate;
    f["list"] = f_list;
    f["items"] = f_items;
    f["batch"] = f_batch;
    f["abs"] = f_abs;
    f["min"] = f_min;
    f["max"] = f_max;
    f["unique"] = f_unique;
    f["urlencode"] = f_urlencode;
    f["striptags"] = f_striptags;
    f["wordcount"] = f_wordcount;
    f["reverse"] = f_reverse;
    f["attr"] = f_attr;
    f["center"] = f_center;
    f["indent"] = f_indent;
}

}  // namespace jinja
