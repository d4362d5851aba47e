// The built-in tests (`x is defined`, `n is divisibleby 3`, ...).
#include "lib/jinja/internal.hpp"

namespace jinja {

namespace {

// Only positional arguments are looked at, so a test argument given by keyword counts as missing.
// The reference points into a and lasts no longer than it does.
const Value& arg0(const Args& a, const char* test) {
    if (a.pos.empty()) fail(std::string("test '") + test + "' needs an argument");
    return a.pos[0];
}

// Booleans count as numbers because Python's bool is a kind of int. The is_data check goes first,
// so other kinds of value never reach the Json type queries.
bool is_num(const Value& v) {
    return v.is_data() && (v.json().is_number() || v.json().is_boolean());
}

long long int_of(const Value& v, const char* test) {
    if (!is_num(v)) fail(std::string("test '") + test + "' needs a number");
    const Json& j = v.json();
    // Whole floats are accepted as integers: 4.0 survives the round trip through long long and is
    // returned as 4, so it tests as even.
    if (!is_int(j)) {
        const double d = to_double(j);
        if (d != static_cast<double>(static_cast<long long>(d))) return 1;  // never even/divisible
        return static_cast<long long>(d);
    }
    return to_int(j);
}

// Keeps the sign convention of compare_values (negative, zero, positive), which the ordering tests
// below compare with 0. It throws if the argument is missing or the two values have no order.
int cmp(const Value& a, const Args& args, const char* test) {
    return compare_values(a, arg0(args, test));
}

}  // namespace

// Fills the table from test name to function. An alias copies the entry of its main name, so it
// has to come after that entry; read earlier, operator[] would insert an empty function and the
// alias would copy that.
void register_builtin_tests(std::unordered_map<std::string, InternalTest>& t) {
    t["defined"] = [](CallCtx&, const Value& v, const Args&) { return !v.is_undefined(); };
    t["undefined"] = [](CallCtx&, const Value& v, const Args&) { return v.is_undefined(); };
    t["none"] = [](CallCtx&, const Value& v, const Args&) { return v.is_none(); };
    t["boolean"] = [](CallCtx&, const Value& v, const Args&) {
        return v.is_data() && v.json().is_boolean();
    };
    // The type is checked before get<bool>, which throws on other types. The number 1 therefore
    // fails this test although it is truthy.
    t["true"] = [](CallCtx&, const Value& v, const Args&) {
        return v.is_data() && v.json().is_boolean() && v.json().get<bool>();
    };
    t["false"] = [](CallCtx&, const Value& v, const Args&) {
        return v.is_data() && v.json().is_boolean() && !v.json().get<bool>();
    };
    // Unlike "number", this rejects booleans: true is a number here but not an integer.
    t["integer"] = [](CallCtx&, const Value& v, const Args&) {
        return v.is_data() && v.json().is_number_integer();
    };
    t["float"] = [](CallCtx&, const Value& v, const Args&) {
        return v.is_data() && v.json().is_number_float();
    };
    t["number"] = [](CallCtx&, const Value& v, const Args&) { return is_num(v); };
    t["string"] = [](CallCtx&, const Value& v, const Args&) { return v.is_string(); };
    t["mapping"] = [](CallCtx&, const Value& v, const Args&) {
        return v.is_data() && v.json().is_object();
    };
    // Undefined passes because for_each_item treats it as an empty sequence instead of failing.
    t["iterable"] = [](CallCtx&, const Value& v, const Args&) {
        return v.is_undefined() || v.is_markup() ||
               (v.is_data() &&
                (v.json().is_string() || v.json().is_array() || v.json().is_object()));
    };
    t["sequence"] = t["iterable"];
    t["callable"] = [](CallCtx&, const Value& v, const Args&) {
        return v.is_callable() || v.is_undefined();
    };
    t["escaped"] = [](CallCtx&, const Value& v, const Args&) { return v.is_markup(); };
    // Approximates Python's "is". For objects the pointers are compared; object() is null for
    // other kinds, so an object never matches plain data.
    t["sameas"] = [](CallCtx&, const Value& v, const Args& a) {
        const Value& o = arg0(a, "sameas");
        if (v.is_object() || o.is_object()) return v.object() == o.object();
        if (v.is_undefined() || o.is_undefined()) return false;
        const Json& x = v.json();
        const Json& y = o.json();
        if (&x == &y) return true;
        if (x.type() != y.type()) return false;
        // Only null, booleans and integers may match by value. Equal strings, floats, lists or
        // dicts held in different places are not the same thing.
        if (x.is_null() || x.is_boolean() || x.is_number_integer()) return x == y;
        return false;
    };
    t["in"] = [](CallCtx&, const Value& v, const Args& a) {
        const Value& c = arg0(a, "in");
        // Substring search, so the empty string is found in every string. A value that is not a
        // string gives false instead of an error.
        if (c.is_string()) return v.is_string() && c.string().find(v.string()) != std::string::npos;
        if (!c.is_data()) return false;
        if (c.json().is_array()) {
            // json_equal makes 1 match 1.0 and True. An undefined value matches no element.
            for (const auto& e : c.json())
                if (!v.is_undefined() && json_equal(e, v.json())) return true;
            return false;
        }
        if (c.json().is_object()) return v.is_string() && c.json().contains(v.string());
        fail("argument of 'in' is not a container");
    };
    t["even"] = [](CallCtx&, const Value& v, const Args&) { return int_of(v, "even") % 2 == 0; };
    // Compares with 0, not 1, because the C++ remainder takes the sign of the dividend: -3 % 2 is
    // -1.
    t["odd"] = [](CallCtx&, const Value& v, const Args&) { return int_of(v, "odd") % 2 != 0; };
    t["divisibleby"] = [](CallCtx&, const Value& v, const Args& a) {
        const long long d = int_of(arg0(a, "divisibleby"), "divisibleby");
        // A zero divisor must be stopped here, since % by zero is undefined behaviour in C++.
        if (d == 0) fail("integer division or modulo by zero");
        return int_of(v, "divisibleby") % d == 0;
    };
    t["eq"] = [](CallCtx&, const Value& v, const Args& a) {
        return values_equal(v, arg0(a, "eq"));
    };
    t["equalto"] = t["eq"];
    t["=="] = t["eq"];
    t["ne"] = [](CallCtx&, const Value& v, const Args& a) {
        return !values_equal(v, arg0(a, "ne"));
    };
    t["!="] = t["ne"];
    t["lt"] = [](CallCtx&, const Value& v, const Args& a) { return cmp(v, a, "lt") < 0; };
    t["lessthan"] = t["lt"];
    t["<"] = t["lt"];
    t["le"] = [](CallCtx&, const Value& v, const Args& a) { return cmp(v, a, "le") <= 0; };
    t["<="] = t["le"];
    t["gt"] = [](CallCtx&, const Value& v, const Args& a) { return cmp(v, a, "gt") > 0; };
    t["greaterthan"] = t["gt"];
    t[">"] = t["gt"];
    t["ge"] = [](CallCtx&, const Value& v, const Args& a) { return cmp(v, a, "ge") >= 0; };
    t[">="] = t["ge"];
    // The second comparison demands at least one cased letter: "a1" passes, while "123" equals
    // both its lower and upper form and fails.
    t["lower"] = [](CallCtx&, const Value& v, const Args&) {
        return v.is_string() && to_lower(v.string()) == v.string() &&
               to_upper(v.string()) != v.string();
    };
    t["upper"] = [](CallCtx&, const Value& v, const Args&) {
        return v.is_string() && to_upper(v.string()) == v.string() &&
               to_lower(v.string()) != v.string();
    };
    // Checks whether the string names a registered filter; the filter is not run.
    t["filter"] = [](CallCtx& cc, const Value& v, const Args&) {
        return v.is_string() && cc.ex.rs.st.filters.count(v.string()) > 0;
    };
    t["test"] = [](CallCtx& cc, const Value& v, const Args&) {
        return v.is_string() && cc.ex.rs.st.tests.count(v.string()) > 0;
    };
}

}  // namespace jinja
