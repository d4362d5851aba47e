// Expression evaluation with Python's operator semantics.
#include <climits>
#include <cmath>

#include "lib/jinja/nodes.hpp"

namespace jinja {

// ---- scopes ----

void Frame::set(std::string_view n, Value v) {
    // Looks in this frame alone: a variable of the same name in a parent frame is shadowed, not
    // changed.
    if (Value* p = find_local(n)) {
        *p = std::move(v);
        return;
    }
    vars.emplace_back(n, std::move(v));
}

// Moves arrays, objects and strings of more than 15 bytes into shared storage, so that later
// copies of the Value need not duplicate them. Smaller data stays inline, and data already held
// through a pointer is left as it is.
Value stored(Value v) {
    if (v.is_data() && !ValueAccess::ptr(v)) {
        const Json& j = v.json();
        if (j.is_array() || j.is_object() ||
            (j.is_string() && j.get_ref<const std::string&>().size() > 15))
            return make_shared_value(Json(std::move(const_cast<Json&>(j))));
    }
    return v;
}

// Searches the render context, the render data, the processors' values and the globals in that
// order, so what the caller passes wins over a global of the same name. Without context the
// globals alone count. The result may point at `tmp`, which must therefore live as long as the
// pointer is used.
const Value* RenderState::lookup_root(std::string_view n, Value& tmp, bool with_context) const {
    if (!with_context) {
        auto it = st.globals.find(n);
        return it != st.globals.end() ? &it->second : nullptr;
    }
    if (ctx) {
        auto it = ctx->find(n);
        if (it != ctx->end()) return &it->second;
    }
    if (data && data->is_object()) {
        auto it = data->find(n);
        if (it != data->end()) {
            tmp = Value::ref(*it);
            return &tmp;
        }
    }
    if (!processed.empty()) {
        auto it = processed.find(n);
        if (it != processed.end()) return &it->second;
    }
    auto it = st.globals.find(n);
    if (it != st.globals.end()) return &it->second;
    return nullptr;
}

namespace {
// A value read from a variable: data refers to the variable's storage.
Value view(const Value& v) {
    // Inline data is referred to, not copied, so the variable must outlive the result; other
    // values are returned as copies of the Value.
    if (v.is_data() && !ValueAccess::ptr(v)) return Value::ref(v.json());
    return v;
}
}  // namespace

// Walks from the innermost frame outwards. `local` tells the caller that the hit lies in a frame,
// where a later assignment can replace the value. A frame variable called self wins over the
// built-in one, as the frames are searched first.
const Value* Exec::lookup_ptr(std::string_view n, Value& tmp, bool& local) const {
    local = true;
    for (Frame* f = frame; f; f = f->parent.get())
        if (Value* v = f->find_local(n)) return v;
    local = false;
    if (n == "self") {
        tmp = template_reference(*this);
        return &tmp;
    }
    return rs.lookup_root(n, tmp, chain->with_context);
}

Value Exec::lookup(std::string_view n) const {
    // Frame variables are returned by copy, because the template may reassign them while the
    // result is still in use; values from outside the frames are passed on as views.
    for (Frame* f = frame; f; f = f->parent.get())
        if (Value* v = f->find_local(n)) return *v;
    if (n == "self") return template_reference(*this);
    Value tmp;
    // `tmp` ends with this call, so it is returned by value and not viewed.
    if (const Value* v = rs.lookup_root(n, tmp, chain->with_context))
        return v == &tmp ? tmp : view(*v);
    return Value();
}

// ---- arguments ----

Args CallArgs::eval(Exec& ex) const {
    Args a;
    if (!pos.empty()) {
        a.pos.reserve(pos.size());
        for (const auto& e : pos) a.pos.push_back(e->eval(ex));
    }
    if (!kw.empty()) {
        a.kw.reserve(kw.size());
        for (const auto& [k, e] : kw) a.kw.emplace_back(k, e->eval(ex));
    }
    return a;
}

namespace {
// Argument buffers kept per thread, which needs no lock. A buffer leaves the pool while in use, so
// in f(g(x)) the inner call takes a second one.
thread_local std::vector<std::unique_ptr<Args>> args_pool;
}  // namespace

const Args ArgsLease::empty_;

ArgsLease::ArgsLease(const CallArgs& args, Exec& ex) {
    // A call without arguments takes no buffer; a_ stays null and the destructor has nothing to
    // return.
    if (args.empty()) return;
    if (args_pool.empty()) {
        a_ = std::make_unique<Args>();
    } else {
        a_ = std::move(args_pool.back());
        args_pool.pop_back();
    }
    // If an argument throws, the destructor does not run: the buffer is freed with a_ and does not
    // go back to the pool.
    for (const auto& e : args.pos) a_->pos.push_back(e->eval(ex));
    for (const auto& [k, e] : args.kw) a_->kw.emplace_back(k, e->eval(ex));
}

ArgsLease::~ArgsLease() {
    if (!a_) return;
    // Cleared before pooling, so that a waiting buffer keeps no template data alive; the vectors
    // keep their capacity for the next call.
    a_->pos.clear();
    a_->kw.clear();
    if (args_pool.size() < 64) {
        try {
            // A destructor must not throw. If the pool cannot grow, a_ still owns the buffer and
            // frees it.
            args_pool.push_back(std::move(a_));
        } catch (...) {
        }
    }
}

// ---- literals ----

Value ListExpr::eval(Exec& ex) const {
    Json a = Json::array();
    for (const auto& e : items) a.push_back(to_element(e->eval(ex)));
    return Value(std::move(a));
}

Value DictExpr::eval(Exec& ex) const {
    Json o = Json::object();
    for (const auto& [k, v] : items) {
        const Value key = k->eval(ex);
        // Keys that are not strings are turned into text; of equal keys the last value stays.
        o[key.is_string() ? key.string() : key.str()] = to_element(v->eval(ex));
    }
    return Value(std::move(o));
}

// ---- access ----

namespace {
// A built-in method taken as a value, such as one stored in a variable before it is called. It
// holds its own `self` and calls with a null slot, so no variable is passed along to be changed.
struct BoundMethod : Object {
    Value self;
    std::string name;
    bool callable() const override { return true; }
    Value call(const Args& a) const override { return jinja::call_method(self, name, a, nullptr); }
    std::string str() const override { return "<built-in method " + name + ">"; }
};
}  // namespace

namespace {
// Member of a JSON object; `hint` remembers the position of the last hit, since the rows a
// template walks over usually share one key order.
const Json* find_member(const Json& j, std::string_view name, std::atomic<size_t>& hint) {
    const auto& m = j.get_ref<const Json::object_t&>();
    const size_t n = m.size();
    const size_t h = hint.load(std::memory_order_relaxed);
    // The hint is a guess shared by all evaluations of this expression, so it is checked against
    // size and name; a stale one costs a scan, not a wrong member. If price was third in one row,
    // 2 is stored and the next row of the same shape hits at once. Relaxed order suffices because
    // nothing else depends on the number.
    if (h < n && (m.begin() + static_cast<std::ptrdiff_t>(h))->first == name)
        return &(m.begin() + static_cast<std::ptrdiff_t>(h))->second;
    for (size_t i = 0; i < n; ++i) {
        const auto& kv = *(m.begin() + static_cast<std::ptrdiff_t>(i));
        if (kv.first == name) {
            hint.store(i, std::memory_order_relaxed);
            return &kv.second;
        }
    }
    return nullptr;
}
}  // namespace

Value GetattrExpr::eval(Exec& ex) const {
    if (!maybe_method) {
        // Plain member access reads the variable in place instead of copying it.
        Value tmp;
        const Value* base = nullptr;
        bool local = true;
        if (const NameExpr* nm = obj->as_name()) {
            // A pointer to the variable avoids copying a whole object to read one member; other
            // expressions are evaluated into `tmp`, which then serves as the base.
            base = ex.lookup_ptr(nm->name, tmp, local);
        } else {
            tmp = obj->eval(ex);
            base = &tmp;
        }
        // An unknown name, a base that is no object and a missing member all give a default Value
        // instead of an error.
        if (!base) return Value();
        if (base->is_data()) {
            const Json& j = base->json();
            if (!j.is_object()) return Value();
            const Json* m = find_member(j, name, hint);
            if (!m) return Value();
            if (is_safe_json(*m)) return element(*base, *m);
            // Owned data given to render outlives it; a local variable may be reassigned.
            if (ValueAccess::ptr(*base) || !local) return Value::ref(*m, ValueAccess::keep(*base));
            return Value(*m);
        }
        return getattr_value(*base, name);
    }
    Value o = obj->eval(ex);
    if (maybe_method && (o.is_data() || o.is_markup()) && has_method(o, name)) {
        auto m = std::make_shared<BoundMethod>();
        // Inline data goes into shared storage before it is bound. Both branches move `o` away, so
        // this has to follow the has_method test.
        m->self = o.is_data() && !ValueAccess::ptr(o) ? stored(std::move(o)) : std::move(o);
        m->name = name;
        return Value(std::shared_ptr<Object>(std::move(m)));
    }
    return getattr_value(o, name);
}

Value GetitemExpr::eval(Exec& ex) const {
    const Value o = obj->eval(ex);
    const Value k = key->eval(ex);
    Value r = getitem_value(o, k);
    // Members come first and method names second: a dict with a member "items" gives that member,
    // and one without it gives the method.
    if (r.is_undefined() && k.is_string() && (o.is_data() || o.is_markup()) &&
        has_method(o, k.string())) {
        auto m = std::make_shared<BoundMethod>();
        m->self = o;
        m->name = k.string();
        return Value(std::shared_ptr<Object>(std::move(m)));
    }
    return r;
}

Value SliceExpr::eval(Exec& ex) const {
    const Value o = obj->eval(ex);
    // Reads one bound and reports through `given` whether it counts; an absent, none or undefined
    // bound is treated as left out.
    auto num = [&](const ExprPtr& e, bool& given) -> long long {
        given = false;
        if (!e) return 0;
        const Value v = e->eval(ex);
        if (v.is_none() || v.is_undefined()) return 0;
        if (!v.is_data() || !is_int(v.json())) fail("slice indices must be integers");
        given = true;
        return to_int(v.json());
    };
    bool g1, g2, g3;
    const long long a0 = num(start, g1), b0 = num(stop, g2);
    long long st = num(step, g3);
    if (!g3) st = 1;
    if (st == 0) fail("slice step cannot be zero");
    std::vector<Value> items;
    bool is_str = o.is_string();
    if (is_str) {
        // Cut into UTF-8 characters, so that indices count characters and no character is split.
        for (auto c : utf8_chars(o.string())) items.emplace_back(Json(std::string(c)));
    } else if (o.is_data() && o.json().is_array()) {
        items = to_list(o);
    } else if (o.is_undefined()) {
        return Value();
    } else {
        fail("object cannot be sliced");
    }
    const long long n = static_cast<long long>(items.size());
    auto clamp = [&](long long v, bool given, long long def) {
        if (!given) return def;
        // Negative bounds count from the end: with five items, -2 means index 3.
        if (v < 0) v += n;
        if (st > 0) return std::clamp(v, 0LL, n);
        // Going backwards, -1 stands for the place before the first item; a lower limit of 0 would
        // make item 0 unreachable, as the stop is excluded.
        return std::clamp(v, -1LL, n - 1);
    };
    // The defaults follow the direction. For five items, [1:-1] runs from 1 up to 4 and gives
    // items 1, 2, 3; [::-1] runs from 4 down to -1 and gives all of them reversed.
    const long long a = clamp(a0, g1, st > 0 ? 0 : n - 1);
    const long long b = clamp(b0, g2, st > 0 ? n : -1);
    std::vector<Value> out;
    for (long long i = a; st > 0 ? i < b : i > b; i += st)
        out.push_back(items[static_cast<size_t>(i)]);
    if (is_str) {
        std::string s;
        for (const auto& v : out) s += v.string();
        return markup_or_string(std::move(s), o.is_markup());
    }
    return list_value(out);
}

// ---- calls ----

Value call_value(Exec&, const Value& callee, const Args& args) {
    if (callee.is_object()) return callee.object()->call(args);
    if (callee.is_undefined()) fail("undefined value is not callable");
    fail("'" + std::string(callee.json().type_name()) + "' object is not callable");
}

// Takes one of three routes for obj.name(...): a built-in method of data or markup, a method of an
// Object, or a member that is itself callable. Anything else is evaluated and then called.
Value CallExpr::eval(Exec& ex) const {
    if (const GetattrExpr* ga = method) {
        Value self = ga->obj->eval(ex);
        if (ga->maybe_method && (self.is_data() || self.is_markup()) &&
            has_method(self, ga->name)) {
            // The arguments are evaluated before the slot is looked up, so the slot is found among
            // the frames as they stand afterwards.
            const ArgsLease lease(args, ex);
            const Args& a = lease.get();
            Value* slot = nullptr;
            if (const NameExpr* nm = receiver) {
                // The slot is the variable itself, since `self` may be a copy of it; call_method
                // gets both.
                for (Frame* f = ex.frame; f && !slot; f = f->parent.get())
                    slot = f->find_local(nm->name);
                if (!slot && (ga->name == "append" || ga->name == "extend" || ga->name == "pop" ||
                              ga->name == "insert" || ga->name == "update")) {
                    // The template changes a list it was given: keep a copy in its own scope.
                    Frame* root = ex.frame;
                    while (root->parent) root = root->parent.get();
                    // For items.append(1) on a list from the render data, the outermost frame gets
                    // its own `items`. The caller's list stays unchanged, and later reads find the
                    // copy because frames are searched before the context.
                    root->set(nm->name, stored(self.owned()));
                    slot = root->find_local(nm->name);
                }
            }
            return call_method(self, ga->name, a, slot);
        }
        if (self.is_object()) {
            const ArgsLease a(args, ex);
            return self.object()->call_method(ga->name, a.get());
        }
        // The member is fetched before the arguments are evaluated.
        const Value callee = getattr_value(self, ga->name);
        const ArgsLease a(args, ex);
        return call_value(ex, callee, a.get());
    }
    const Value callee = fn->eval(ex);
    const ArgsLease a(args, ex);
    return call_value(ex, callee, a.get());
}

// Split from eval so that a value already at hand can be put through the filter without evaluating
// the operand expression.
Value FilterExpr::apply(Exec& ex, const Value& v) const {
    const ArgsLease a(args, ex);
    CallCtx cc{ex, ex.autoescape()};
    return (*fn)(cc, v, a.get());
}

Value FilterExpr::eval(Exec& ex) const {
    return apply(ex, value->eval(ex));
}

Value TestExpr::eval(Exec& ex) const {
    const Value v = value->eval(ex);
    const ArgsLease a(args, ex);
    CallCtx cc{ex, ex.autoescape()};
    // Comparing with `negated` flips the result for a negated test: true becomes false and the
    // other way round.
    return Value((*fn)(cc, v, a.get()) != negated);
}

// ---- operators ----

namespace {

// Booleans count as numbers, as in Python, so they reach the arithmetic branches of binary_op.
bool numeric(const Value& v) {
    if (!v.is_data()) return false;
    const Json& j = v.json();
    return j.is_number() || j.is_boolean();
}

// Both values must hold data, as json() is read unchecked; binary_op asks only after numeric()
// accepted them.
bool both_int(const Value& a, const Value& b) {
    return is_int(a.json()) && is_int(b.json());
}

// Type names as Python spells them, for error messages; markup is reported as a string.
std::string type_of(const Value& v) {
    if (v.is_undefined()) return "undefined";
    if (v.is_markup()) return "str";
    if (v.is_object()) return "object";
    const Json& j = v.json();
    switch (j.type()) {
        case Json::value_t::null:
            return "NoneType";
        case Json::value_t::boolean:
            return "bool";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "int";
        case Json::value_t::number_float:
            return "float";
        case Json::value_t::string:
            return "str";
        case Json::value_t::array:
            return "list";
        case Json::value_t::object:
            return "dict";
        default:
            return "object";
    }
}

// Undefined operands get a message of their own, since they have no type worth naming.
[[noreturn]] void bad_operands(std::string_view op, const Value& a, const Value& b) {
    if (a.is_undefined() || b.is_undefined())
        fail("undefined value used with '" + std::string(op) + "'");
    fail("unsupported operand types for " + std::string(op) + ": '" + type_of(a) + "' and '" +
         type_of(b) + "'");
}

[[noreturn]] void overflow() {
    fail("integer result does not fit in 64 bits");
}

long long add(long long a, long long b) {
    long long r;
    // The builtin returns true when the sum does not fit. Python's integers would grow here, so
    // the result is refused instead of wrapped.
    if (__builtin_add_overflow(a, b, &r)) overflow();
    return r;
}
long long sub(long long a, long long b) {
    long long r;
    if (__builtin_sub_overflow(a, b, &r)) overflow();
    return r;
}
long long mul(long long a, long long b) {
    long long r;
    if (__builtin_mul_overflow(a, b, &r)) overflow();
    return r;
}

long long floordiv(long long a, long long b) {
    // The quotient would be 2^63, one more than fits. b must not be zero; binary_op tests that
    // beforehand.
    if (a == LLONG_MIN && b == -1) overflow();
    long long q = a / b;
    // C++ cuts towards zero, Python rounds down: for -7 // 2, q is -3 with a remainder of -1, the
    // signs differ, and the result is -4.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

long long modulo(long long a, long long b) {
    // The remainder by -1 is always 0; computing it for the lowest 64-bit number would be
    // undefined behaviour.
    if (b == -1) return 0;
    const long long r = a % b;
    // The result takes the sign of the divisor: -7 % 3 gives -1 + 3 = 2, and 7 % -3 gives 1 - 3 =
    // -2.
    return r != 0 && ((r < 0) != (b < 0)) ? r + b : r;
}

// Square and multiply: as many steps as the exponent has bits.
long long power(long long base, long long e) {
    long long r = 1;
    while (e > 0) {
        if (e & 1) r = mul(r, base);
        e >>= 1;
        // The square after the last bit is skipped: nobody needs it and it could overflow. For 2
        // ** 62 the last factor is 2^32, whose square would fail although the result fits.
        if (e > 0) base = mul(base, base);
    }
    return r;
}

Value repeat(const Value& seq, long long n) {
    // A count of zero or less gives an empty value of the same kind, markup included. Past this
    // point n is positive, so the casts to size_t hold.
    if (n <= 0)
        return seq.is_string() ? markup_or_string("", seq.is_markup()) : Value(Json::array());
    if (seq.is_string()) {
        const std::string& part = seq.string();
        // Checked before reserving, so a huge count fails without first asking for the memory.
        check_size(part.size(), n);
        std::string s;
        s.reserve(part.size() * static_cast<size_t>(n));
        for (long long i = 0; i < n; ++i) s += part;
        return markup_or_string(std::move(s), seq.is_markup());
    }
    check_items(seq.json().size(), n);
    Json a = Json::array();
    for (long long i = 0; i < n; ++i)
        for (const auto& e : seq.json()) a.push_back(e);
    return Value(std::move(a));
}

bool is_seq(const Value& v) {
    return v.is_string() || (v.is_data() && v.json().is_array());
}

}  // namespace

// Tries numbers first, then joining, repeating and text formatting; a combination that no branch
// takes ends in bad_operands. Two integers stay integers for most operators, and a mixed pair is
// computed as double.
Value binary_op(std::string_view op, const Value& a, const Value& b) {
    const bool nums = numeric(a) && numeric(b);
    if (nums) {
        const Json& x = a.json();
        const Json& y = b.json();
        const bool ints = both_int(a, b);
        if (op == "+")
            return ints ? Value(Json(add(to_int(x), to_int(y))))
                        : Value(Json(to_double(x) + to_double(y)));
        if (op == "-")
            return ints ? Value(Json(sub(to_int(x), to_int(y))))
                        : Value(Json(to_double(x) - to_double(y)));
        if (op == "*")
            return ints ? Value(Json(mul(to_int(x), to_int(y))))
                        : Value(Json(to_double(x) * to_double(y)));
        if (op == "/") {
            // Division gives a float even for two integers: 6 / 3 is 2.0.
            if (to_double(y) == 0) fail("division by zero");
            return Value(Json(to_double(x) / to_double(y)));
        }
        if (op == "//") {
            if (to_double(y) == 0) fail("integer division or modulo by zero");
            if (ints) return Value(Json(floordiv(to_int(x), to_int(y))));
            return Value(Json(std::floor(to_double(x) / to_double(y))));
        }
        if (op == "%") {
            if (to_double(y) == 0) fail("integer division or modulo by zero");
            if (ints) return Value(Json(modulo(to_int(x), to_int(y))));
            const double p = to_double(x), q = to_double(y);
            double r = std::fmod(p, q);
            // fmod takes the sign of the dividend, Python that of the divisor: for 5.5 % -2, r is
            // 1.5 and becomes -0.5.
            if (r != 0 && ((r < 0) != (q < 0))) r += q;
            return Value(Json(r));
        }
        if (op == "**") {
            // A negative exponent leaves the integers: 2 ** -1 goes to pow and gives 0.5.
            if (ints && to_int(y) >= 0) return Value(Json(power(to_int(x), to_int(y))));
            return Value(Json(std::pow(to_double(x), to_double(y))));
        }
    }
    if (op == "+") {
        if (a.is_string() && b.is_string()) {
            if (a.is_markup() || b.is_markup()) {
                check_size(a.string().size() + b.string().size());
                // Once one side is markup the result is markup, so the side that is plain text has
                // to be escaped; markup is not escaped a second time.
                std::string s = a.is_markup() ? a.string() : escape(a.string());
                if (b.is_markup())
                    s += b.string();
                else
                    escape_to(s, b.string());
                return Value(Markup{std::move(s)});
            }
            check_size(a.string().size() + b.string().size());
            return Value(Json(a.string() + b.string()));
        }
        if (a.is_data() && b.is_data() && a.json().is_array() && b.json().is_array()) {
            check_items(a.json().size() + b.json().size());
            Json r = a.json();
            for (const auto& e : b.json()) r.push_back(e);
            return Value(std::move(r));
        }
    }
    if (op == "*") {
        // Accepts both orders: "ab" * 3 and 3 * "ab" give "ababab".
        if (is_seq(a) && b.is_data() && is_int(b.json())) return repeat(a, to_int(b.json()));
        if (is_seq(b) && a.is_data() && is_int(a.json())) return repeat(b, to_int(a.json()));
    }
    // Two numbers were handled above, so a string on the left makes % the formatting operator.
    if (op == "%" && a.is_string()) {
        std::string s = percent_format(a.string(), b);
        return markup_or_string(std::move(s), a.is_markup());
    }
    bad_operands(op, a, b);
}

Value BinaryExpr::eval(Exec& ex) const {
    const Value a = left->eval(ex);
    const Value b = right->eval(ex);
    return binary_op(op, a, b);
}

Value UnaryExpr::eval(Exec& ex) const {
    const Value v = operand->eval(ex);
    // Negation works on the truth of whatever value it gets, so it comes before the test for
    // numbers.
    if (op == '!') return Value(!v.truthy());
    if (!numeric(v)) {
        if (v.is_undefined()) fail("undefined value used with unary '" + std::string(1, op) + "'");
        fail("bad operand type for unary " + std::string(1, op) + ": '" + type_of(v) + "'");
    }
    const Json& j = v.json();
    // Subtracting from 0 through sub reports the lowest 64-bit integer as overflow, where a plain
    // minus would be undefined.
    if (op == '-') return is_int(j) ? Value(Json(sub(0, to_int(j)))) : Value(Json(-to_double(j)));
    return is_int(j) ? Value(Json(to_int(j))) : Value(Json(to_double(j)));
}

// Returns the deciding operand itself, not a boolean: `0 and x` gives 0, and x is not evaluated.
Value AndExpr::eval(Exec& ex) const {
    Value l = left->eval(ex);
    if (!l.truthy()) return l;
    return right->eval(ex);
}

// The first operand that is true is returned as it is, so `name or "none"` works as a default;
// otherwise the right one is returned, true or not.
Value OrExpr::eval(Exec& ex) const {
    Value l = left->eval(ex);
    if (l.truthy()) return l;
    return right->eval(ex);
}

namespace {
// Looks for a substring in a string, an equal element in a list or a key in a dict. An undefined
// container holds nothing, while a number or null as container is an error. The empty string is
// found in any string.
bool contains(const Value& item, const Value& container) {
    if (container.is_undefined()) return false;
    if (container.is_string()) {
        if (!item.is_string())
            fail("'in <string>' requires string as left operand, not " + type_of(item));
        return container.string().find(item.string()) != std::string::npos;
    }
    if (container.is_data()) {
        const Json& c = container.json();
        if (c.is_array()) {
            // These values carry no JSON to compare with the elements.
            if (item.is_undefined() || item.is_object()) return false;
            for (const auto& e : c)
                if (json_equal(e, item.json())) return true;
            return false;
        }
        if (c.is_object()) {
            if (!item.is_string()) return false;
            return c.contains(item.string());
        }
    }
    fail("argument of type '" + type_of(container) + "' is not iterable");
}

// Equality and membership are settled first; the ordering operators share one compare_values call
// and read its sign. An operator not named above would be treated as >=.
bool compare_op(const std::string& op, const Value& a, const Value& b) {
    if (op == "==") return values_equal(a, b);
    if (op == "!=") return !values_equal(a, b);
    if (op == "in") return contains(a, b);
    if (op == "notin") return !contains(a, b);
    const int c = compare_values(a, b);
    if (op == "<") return c < 0;
    if (op == ">") return c > 0;
    if (op == "<=") return c <= 0;
    return c >= 0;
}
}  // namespace

// Chains as in Python: in 1 < x < 5 the middle operand is evaluated once and becomes the left side
// of the next comparison. With x = 7 the first holds and the second ends the chain; operands after
// a failed comparison are not evaluated.
Value CompareExpr::eval(Exec& ex) const {
    Value a = first->eval(ex);
    for (const auto& [op, e] : rest) {
        Value b = e->eval(ex);
        if (!compare_op(op, a, b)) return Value(false);
        a = std::move(b);
    }
    return Value(true);
}

Value ConcatExpr::eval(Exec& ex) const {
    std::vector<Value> vals;
    vals.reserve(parts.size());
    bool markup = false;
    for (const auto& p : parts) {
        vals.push_back(p->eval(ex));
        markup = markup || vals.back().is_markup();
    }
    // Known only after all parts are evaluated: one markup part, even the last, means that the
    // plain parts before it must be escaped. With autoescape off the result is plain text.
    markup = markup && ex.autoescape();
    std::string s;
    for (const auto& v : vals) {
        if (markup && !v.is_markup())
            escape_to(s, v.str());
        else
            v.str_to(s);
    }
    check_size(s.size());
    return markup_or_string(std::move(s), markup);
}

// Evaluates the chosen branch alone; a false condition without an else part gives a default Value.
Value CondExpr::eval(Exec& ex) const {
    if (cond->eval(ex).truthy()) return then->eval(ex);
    if (otherwise) return otherwise->eval(ex);
    return Value();
}

}  // namespace jinja
