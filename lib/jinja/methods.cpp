// Python methods that templates call on strings, dicts and lists, and the namespace object.
#include <algorithm>
#include <array>

#include "lib/jinja/internal.hpp"

namespace jinja {

namespace {

// These tables decide which names count as methods, while the if chains below do the work, so a
// new method needs an entry in both. Keep the array sizes exact: a size that is too large leaves
// empty entries, and then "" would match as a method name.
constexpr std::array<std::string_view, 24> kStringMethods = {
    "startswith", "endswith", "split",      "rsplit",  "strip",   "lstrip", "rstrip",     "upper",
    "lower",      "title",    "capitalize", "replace", "format",  "join",   "find",       "count",
    "isdigit",    "isalpha",  "isalnum",    "isupper", "islower", "zfill",  "splitlines", "index"};
constexpr std::array<std::string_view, 7> kDictMethods = {"get",    "items", "keys",      "values",
                                                          "update", "copy",  "setdefault"};
constexpr std::array<std::string_view, 7> kListMethods = {"append", "extend", "pop", "insert",
                                                          "index",  "count",  "copy"};

template <size_t N>
bool in(const std::array<std::string_view, N>& a, std::string_view n) {
    return std::find(a.begin(), a.end(), n) != a.end();
}

// Looks at positional arguments only. The result points into the Args, so it must not outlive
// them. The indexing below the check relies on fail() not returning.
const Value& arg(const Args& a, size_t i, const char* method) {
    if (i >= a.pos.size()) fail(std::string(method) + "() takes more arguments");
    return a.pos[i];
}

const std::string& str_arg(const Args& a, size_t i, const char* method) {
    const Value& v = arg(a, i, method);
    if (!v.is_string()) fail(std::string(method) + "() argument must be str");
    return v.string();
}

// Takes one whole character as utf8_chars yields it, not one byte: U+00A0 and U+3000 take several
// bytes in UTF-8, so a test byte by byte would miss them.
bool is_ws(std::string_view c) {
    return c == " " || c == "\t" || c == "\n" || c == "\r" || c == "\f" || c == "\v" ||
           c == "\u00a0" || c == "\u3000";
}

// Backs both split and rsplit. Without a separator, runs of whitespace count as one break and no
// empty parts arise; with one, each occurrence cuts, so "a,,b" gives "a", "" and "b". A negative
// maxsplit means no limit.
Json split(const std::string& s, const Value* sep_v, long long maxsplit, bool from_right) {
    Json out = Json::array();
    if (!sep_v || sep_v->is_none() || sep_v->is_undefined()) {
        std::vector<std::string> parts;
        const auto cs = utf8_chars(s);
        std::string curw;
        bool inword = false;
        if (!from_right) {
            size_t i = 0;
            long long splits = 0;
            while (i < cs.size()) {
                while (i < cs.size() && is_ws(cs[i])) ++i;
                if (i >= cs.size()) break;
                // Once the limit is reached, the rest stays in one piece: "a  b c" with maxsplit 1
                // gives "a" and "b c".
                if (maxsplit >= 0 && splits >= maxsplit) {
                    std::string rest;
                    for (size_t k = i; k < cs.size(); ++k) rest += cs[k];
                    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back())))
                        rest.pop_back();
                    parts.push_back(rest);
                    break;
                }
                std::string w;
                while (i < cs.size() && !is_ws(cs[i])) w += cs[i++];
                parts.push_back(w);
                ++splits;
            }
        } else {
            // Walks from the end, so the limit is used up on the rightmost words: "a  b c" with
            // maxsplit 1 gives "a  b" and "c". The index is signed because it runs down to -1.
            long long i = static_cast<long long>(cs.size()) - 1;
            long long splits = 0;
            while (i >= 0) {
                while (i >= 0 && is_ws(cs[i])) --i;
                if (i < 0) break;
                if (maxsplit >= 0 && splits >= maxsplit) {
                    std::string rest;
                    for (long long k = 0; k <= i; ++k) rest += cs[k];
                    size_t b = 0;
                    while (b < rest.size() && std::isspace(static_cast<unsigned char>(rest[b])))
                        ++b;
                    parts.insert(parts.begin(), rest.substr(b));
                    break;
                }
                std::string w;
                long long e = i;
                while (i >= 0 && !is_ws(cs[i])) --i;
                for (long long k = i + 1; k <= e; ++k) w += cs[k];
                // Words are found last to first, so inserting at the front restores source order.
                parts.insert(parts.begin(), w);
                ++splits;
            }
        }
        (void)curw;
        (void)inword;
        for (auto& p : parts) out.push_back(p);
        return out;
    }
    if (!sep_v->is_string()) fail("split() separator must be str");
    const std::string& sep = sep_v->string();
    // An empty separator would match at the same place again and again, and the loop below would
    // not advance.
    if (sep.empty()) fail("empty separator");
    std::vector<std::string> parts;
    if (!from_right) {
        size_t start = 0;
        long long splits = 0;
        while (true) {
            const size_t p =
                (maxsplit < 0 || splits < maxsplit) ? s.find(sep, start) : std::string::npos;
            if (p == std::string::npos) {
                parts.push_back(s.substr(start));
                break;
            }
            parts.push_back(s.substr(start, p - start));
            start = p + sep.size();
            ++splits;
        }
    } else {
        size_t end = s.size();
        long long splits = 0;
        while (true) {
            size_t p = std::string::npos;
            // rfind limits where a match starts, so end - sep.size() makes it finish at or before
            // end. The size test keeps that subtraction from wrapping. With "a,b,c", "," and
            // maxsplit 1, the comma at 3 yields "c", then end = 3 leaves "a,b".
            if ((maxsplit < 0 || splits < maxsplit) && end >= sep.size())
                p = s.rfind(sep, end - sep.size());
            if (p == std::string::npos) {
                parts.insert(parts.begin(), s.substr(0, end));
                break;
            }
            parts.insert(parts.begin(), s.substr(p + sep.size(), end - p - sep.size()));
            end = p;
            ++splits;
        }
    }
    for (auto& p : parts) out.push_back(p);
    return out;
}

// Empty text gives false, as in Python. Bytes from 0x80 up are refused before pred is asked, so
// the is... methods built on this accept ASCII text only.
bool all_chars(const std::string& s, int (*pred)(int)) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (c >= 0x80 || !pred(c)) return false;
    return true;
}

Value string_method(const Value& self, std::string_view name, const Args& a) {
    const std::string& s = self.string();
    const bool mk = self.is_markup();
    auto text = [&](std::string r) { return markup_or_string(std::move(r), mk); };
    // Lets startswith and endswith take a list of candidates as well as one string. One match is
    // enough, elements that aren't strings are passed over, and an empty list gives false.
    auto tuple_or_str = [&](const Value& v, auto&& test) {
        if (v.is_data() && v.json().is_array()) {
            for (const auto& e : v.json())
                if (e.is_string() && test(e.get_ref<const std::string&>())) return true;
            return false;
        }
        if (!v.is_string()) fail("expected a string argument");
        return static_cast<bool>(test(v.string()));
    };
    if (name == "startswith")
        return Value(tuple_or_str(arg(a, 0, "startswith"), [&](const std::string& p) {
            // compare clamps the range to the text, so a prefix longer than s is simply unequal.
            return s.compare(0, p.size(), p) == 0;
        }));
    if (name == "endswith")
        return Value(tuple_or_str(arg(a, 0, "endswith"), [&](const std::string& p) {
            // The size test must come first, or the subtraction would wrap for a suffix longer
            // than s.
            return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
        }));
    if (name == "split" || name == "rsplit") {
        const Value* sep = a.get(0, "sep");
        const Value* mx = a.get(1, "maxsplit");
        return Value(split(s, sep, mx ? to_int(mx->json()) : -1, name == "rsplit"));
    }
    if (name == "splitlines") {
        Json out = Json::array();
        size_t start = 0;
        while (start < s.size()) {
            size_t p = s.find_first_of("\r\n", start);
            if (p == std::string::npos) {
                out.push_back(s.substr(start));
                break;
            }
            out.push_back(s.substr(start, p - start));
            // A "\r\n" pair is one line end, so two bytes are skipped. "a\r\nb\n" gives "a" and
            // "b": after the last "\n" start equals the size, so no empty last line is added.
            start = p + ((s[p] == '\r' && p + 1 < s.size() && s[p + 1] == '\n') ? 2 : 1);
        }
        return Value(std::move(out));
    }
    if (name == "strip" || name == "lstrip" || name == "rstrip") {
        const Value* c = a.get(0, "chars");
        const std::string chars = c && c->is_string() ? c->string() : "";
        // The two flags select the left and the right end: strip passes true and true, lstrip true
        // and false, rstrip false and true.
        return text(python_str_strip(s, chars, name != "rstrip", name != "lstrip"));
    }
    if (name == "upper") return text(to_upper(s));
    if (name == "lower") return text(to_lower(s));
    if (name == "title") return text(to_title(s));
    if (name == "capitalize") return text(to_capitalize(s));
    if (name == "replace") {
        const std::string& old = str_arg(a, 0, "replace");
        std::string nw = str_arg(a, 1, "replace");
        // The result stays markup, so a plain replacement is escaped before it goes in. Only the
        // new text is treated this way; the text searched for is used as given.
        if (mk && !arg(a, 1, "replace").is_markup()) nw = escape(nw);
        long long count = a.pos.size() > 2 ? to_int(a.pos[2].json()) : -1;
        std::string r;
        // An empty search text matches before each character and once at the end, so "ab" with "-"
        // becomes "-a-b-", and with a count of 2 "-a-b". The general loop can't do this, as its
        // start would never move.
        if (old.empty()) {
            const auto cs = utf8_chars(s);
            long long n = 0;
            for (auto c : cs) {
                if (count < 0 || n < count) {
                    r += nw;
                    ++n;
                }
                r += c;
                check_size(r.size());
            }
            if (count < 0 || n < count) r += nw;
            return text(std::move(r));
        }
        size_t start = 0;
        long long n = 0;
        while (count < 0 || n < count) {
            const size_t p = s.find(old, start);
            if (p == std::string::npos) break;
            r.append(s, start, p - start);
            r += nw;
            check_size(r.size());
            start = p + old.size();
            ++n;
        }
        r.append(s, start, std::string::npos);
        return text(std::move(r));
    }
    if (name == "format") {
        if (!mk) return Value(Json(brace_format(s, a)));
        // Works on a copy because the arguments are const. Plain strings are escaped and marked as
        // markup, so the finished text can be markup as a whole.
        Args esc = a;
        for (auto& v : esc.pos)
            if (v.is_string() && !v.is_markup()) v = Value(Markup{escape(v.string())});
        for (auto& [k, v] : esc.kw)
            if (v.is_string() && !v.is_markup()) v = Value(Markup{escape(v.string())});
        return Value(Markup{brace_format(s, esc)});
    }
    if (name == "join") {
        std::string r;
        bool first = true;
        for_each_item(arg(a, 0, "join"), [&](Value v) {
            if (!first) r += s;
            first = false;
            // With a markup separator, items that aren't markup are escaped one by one; the
            // separator itself goes in unchanged.
            if (mk && !v.is_markup())
                escape_to(r, v.str());
            else
                r += v.str();
        });
        return text(std::move(r));
    }
    if (name == "find" || name == "index") {
        const std::string& sub = str_arg(a, 0, "find");
        const size_t p = s.find(sub);
        if (p == std::string::npos) {
            if (name == "index") fail("substring not found");
            return Value(Json(-1));
        }
        // find works in bytes but templates count characters, so the result is the length of the
        // text before the match, taken with utf8_length.
        return Value(Json(static_cast<long long>(utf8_length(std::string_view(s).substr(0, p)))));
    }
    if (name == "count") {
        const std::string& sub = str_arg(a, 0, "count");
        if (sub.empty()) return Value(Json(static_cast<long long>(utf8_length(s) + 1)));
        long long n = 0;
        // Resuming after the whole match counts occurrences that don't overlap: "aaa" holds "aa"
        // once.
        for (size_t p = s.find(sub); p != std::string::npos; p = s.find(sub, p + sub.size())) ++n;
        return Value(Json(n));
    }
    if (name == "isdigit") return Value(all_chars(s, ::isdigit));
    if (name == "isalpha") return Value(all_chars(s, ::isalpha));
    if (name == "isalnum") return Value(all_chars(s, ::isalnum));
    // Comparing with the other case demands at least one letter that has case: "A1" passes, while
    // "12" is the same in both cases and fails.
    if (name == "isupper") return Value(!s.empty() && to_upper(s) == s && to_lower(s) != s);
    if (name == "islower") return Value(!s.empty() && to_lower(s) == s && to_upper(s) != s);
    if (name == "zfill") {
        const long long w = to_int(arg(a, 0, "zfill").json());
        const long long len = static_cast<long long>(utf8_length(s));
        if (len >= w) return text(s);
        check_size(static_cast<size_t>(w));
        std::string r = s;
        // Zeros go after a leading sign: "-7" with width 4 has length 2, so two zeros are inserted
        // at position 1, giving "-007".
        const size_t at = (!r.empty() && (r[0] == '-' || r[0] == '+')) ? 1 : 0;
        r.insert(at, std::string(static_cast<size_t>(w - len), '0'));
        return text(std::move(r));
    }
    fail("str has no method '" + std::string(name) + "'");
}

// Gives a uniquely owned, mutable copy of the variable in `slot`.
Json& mutable_json(Value* slot, const Value& self) {
    // The Json is changed in place only if the slot itself keeps it alive and it has at most two
    // owners. Otherwise the slot first receives its own copy of self's data. Without a slot there
    // is nowhere to put the change, so the call fails. After this, use the returned reference and
    // not one taken from self earlier, since the two may differ.
    if (!slot) fail("this value cannot be changed here");
    const auto& keep = ValueAccess::keep(*slot);
    const Json* p = ValueAccess::ptr(*slot);
    if (!(p && keep && keep.get() == static_cast<const void*>(p) && keep.use_count() <= 2)) {
        *slot = make_shared_value(Json(self.json()));
    }
    return const_cast<Json&>(*ValueAccess::ptr(*slot));
}

Value dict_method(const Value& self, std::string_view name, const Args& a, Value* slot) {
    const Json& d = self.json();
    auto child = [&](const Json& c) { return element(self, c); };
    if (name == "get") {
        const Value& k = arg(a, 0, "get");
        if (k.is_string()) {
            auto it = d.find(k.string());
            if (it != d.end()) return child(*it);
        }
        // Keys are strings, so a key of another type is treated as missing and gives the default,
        // or none without one.
        return a.pos.size() > 1 ? a.pos[1] : Value(nullptr);
    }
    if (name == "items") {
        Json out = Json::array();
        for (const auto& [k, v] : d.items()) out.push_back(Json::array({k, v}));
        return Value(std::move(out));
    }
    if (name == "keys") {
        Json out = Json::array();
        for (const auto& [k, v] : d.items()) out.push_back(k);
        return Value(std::move(out));
    }
    if (name == "values") {
        Json out = Json::array();
        for (const auto& [k, v] : d.items()) out.push_back(v);
        return Value(std::move(out));
    }
    if (name == "copy") return Value(Json(d));
    if (name == "update") {
        Json& m = mutable_json(slot, self);
        // The mapping is applied before the keywords, so a keyword wins over the same key in it:
        // {"a": 1} with a=2 stores 2.
        if (!a.pos.empty() && a.pos[0].is_data() && a.pos[0].json().is_object())
            for (const auto& [k, v] : a.pos[0].json().items()) m[k] = v;
        for (const auto& [k, v] : a.kw) m[k] = to_element(v);
        return Value(nullptr);
    }
    if (name == "setdefault") {
        const std::string& k = str_arg(a, 0, "setdefault");
        // An existing key returns before mutable_json, so no copy is made and no slot is needed in
        // that case.
        if (d.contains(k)) return child(d.at(k));
        Json& m = mutable_json(slot, self);
        m[k] = a.pos.size() > 1 ? to_element(a.pos[1]) : Json();
        return child(m[k]).owned();
    }
    fail("dict has no method '" + std::string(name) + "'");
}

Value list_method(const Value& self, std::string_view name, const Args& a, Value* slot) {
    const Json& l = self.json();
    if (name == "append") {
        Json& m = mutable_json(slot, self);
        m.push_back(to_element(arg(a, 0, "append")));
        return Value(nullptr);
    }
    if (name == "extend") {
        Json& m = mutable_json(slot, self);
        for_each_item(arg(a, 0, "extend"), [&](Value v) { m.push_back(to_element(v)); });
        return Value(nullptr);
    }
    if (name == "insert") {
        Json& m = mutable_json(slot, self);
        long long i = to_int(arg(a, 0, "insert").json());
        const long long n = static_cast<long long>(m.size());
        // Out-of-range positions are clamped instead of refused. With three elements, -1 becomes
        // 2, -10 becomes 0 and 99 becomes 3.
        if (i < 0) i = std::max(0LL, i + n);
        i = std::min(i, n);
        m.insert(m.begin() + i, to_element(arg(a, 1, "insert")));
        return Value(nullptr);
    }
    if (name == "pop") {
        // Tested before mutable_json, so popping an empty list fails without copying it.
        if (l.empty()) fail("pop from empty list");
        Json& m = mutable_json(slot, self);
        long long i = a.pos.empty() ? -1 : to_int(a.pos[0].json());
        const long long n = static_cast<long long>(m.size());
        if (i < 0) i += n;
        if (i < 0 || i >= n) fail("pop index out of range");
        // The value has to be taken before erase, which destroys or shifts the element that m[i]
        // refers to.
        Value v = element(Value(), m[static_cast<size_t>(i)]);
        m.erase(m.begin() + i);
        return v;
    }
    if (name == "index" || name == "count") {
        const Json& x = arg(a, 0, "index").json();
        long long n = 0, idx = 0;
        for (const auto& e : l) {
            if (json_equal(e, x)) {
                if (name == "index") return Value(Json(idx));
                ++n;
            }
            ++idx;
        }
        if (name == "index") fail("value is not in list");
        return Value(Json(n));
    }
    if (name == "copy") return Value(Json(l));
    fail("list has no method '" + std::string(name) + "'");
}

// Attributes sit in a vector that is searched from the front, so the first entry with a name is
// the one read. An unknown name gives a default Value rather than an error.
struct Namespace : Object {
    mutable std::vector<std::pair<std::string, Value>> attrs;
    Value attr(std::string_view n) const override {
        for (const auto& [k, v] : attrs)
            if (k == n) return v;
        return Value();
    }
    std::string str() const override { return "<Namespace>"; }
};

}  // namespace

// Knows only the name, not the value: the parser calls it to set GetattrExpr::maybe_method.
// Whether a given value really has the method is for has_method to decide.
bool is_method_name(std::string_view name) {
    return in(kStringMethods, name) || in(kDictMethods, name) || in(kListMethods, name);
}

bool has_method(const Value& v, std::string_view name) {
    // Markup is tested first because the data test below would otherwise turn it away or reach
    // json() on it.
    if (v.is_markup()) return in(kStringMethods, name);
    if (!v.is_data()) return false;
    const Json& j = v.json();
    if (j.is_string()) return in(kStringMethods, name);
    if (j.is_object()) return in(kDictMethods, name);
    if (j.is_array()) return in(kListMethods, name);
    return false;
}

// Dispatches on the type of self. Strings get no slot because their methods return new text; dict
// and list methods need it to write changes back through mutable_json. An unknown name ends in
// fail().
Value call_method(const Value& self, std::string_view name, const Args& args, Value* slot) {
    if (self.is_string()) return string_method(self, name, args);
    const Json& j = self.json();
    if (j.is_object()) return dict_method(self, name, args, slot);
    if (j.is_array()) return list_method(self, name, args, slot);
    fail("value has no method '" + std::string(name) + "'");
}

Value make_namespace(const Args& args) {
    auto ns = std::make_shared<Namespace>();
    if (!args.pos.empty() && args.pos[0].is_data() && args.pos[0].json().is_object())
        for (const auto& [k, v] : args.pos[0].json().items()) ns->attrs.emplace_back(k, Value(v));
    for (const auto& [k, v] : args.kw) ns->attrs.emplace_back(k, stored(v));
    return Value(std::shared_ptr<Object>(std::move(ns)));
}

// Returns false when the value is not a namespace, leaving the error to the caller. An existing
// attribute is overwritten in place, and a new one is appended.
bool set_namespace_attr(const Value& v, std::string_view name, Value val) {
    auto* ns = dynamic_cast<Namespace*>(v.object());
    if (!ns) return false;
    for (auto& [k, x] : ns->attrs)
        if (k == name) {
            x = stored(std::move(val));
            return true;
        }
    ns->attrs.emplace_back(std::string(name), stored(std::move(val)));
    return true;
}

}  // namespace jinja
