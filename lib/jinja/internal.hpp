#pragma once
// Shared declarations of the engine's stages; not part of the public interface.
#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/jinja/jinja.hpp"

namespace jinja {

struct Exec;
struct Stmt;
struct BlockStmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Body = std::vector<StmtPtr>;

// Raised inside evaluation; the statement that runs adds template name and line.
struct EvalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] void fail(const std::string& msg);

// The largest string (bytes) and list (items) a template may build: beyond them a template
// error, not a machine out of memory.
constexpr size_t kMaxStringSize = size_t{1} << 24;
constexpr size_t kMaxListSize = size_t{1} << 20;
// Fail when `count` copies of a string or list of `size` would exceed the limit.
void check_size(size_t size, long long count = 1);
void check_items(size_t size, long long count = 1);

struct ValueAccess {
    // The referred data when v is a reference, else null.
    static const Json* ptr(const Value& v) {
        return v.kind_ == Value::Kind::Data && !v.owns_ ? v.ptr_ : nullptr;
    }
    static const Json& null() { return Value::null_; }
    static const std::shared_ptr<const void>& keep(const Value& v) { return v.keep_; }
};

// What a built-in filter or test may need besides its arguments.
struct CallCtx {
    Exec& ex;
    bool autoescape;
};
using InternalFilter = std::function<Value(CallCtx&, const Value&, const Args&)>;
using InternalTest = std::function<bool(CallCtx&, const Value&, const Args&)>;

void register_builtin_filters(std::unordered_map<std::string, InternalFilter>& f);
void register_builtin_tests(std::unordered_map<std::string, InternalTest>& t);

struct Environment::State {
    std::unordered_map<std::string, InternalFilter> filters;
    std::unordered_map<std::string, InternalTest> tests;
    Context globals;
    std::vector<ContextProcessor> processors;
    std::function<bool(std::string_view)> autoescape;

    mutable std::shared_mutex mu;  // guards loader, cache, auto_reload
    std::shared_ptr<Loader> loader;
    bool auto_reload = true;
    mutable std::unordered_map<std::string, std::shared_ptr<const Template>> cache;
};

struct Program {
    std::string name, filename;
    bool autoescape = false;
    Body body;
    std::unordered_map<std::string_view, const BlockStmt*> blocks;
    bool has_extends = false;
    std::function<bool()> uptodate;
    mutable std::atomic<size_t> size_hint{0};
};

namespace detail {
struct Access {
    static const Environment::State& state(const Environment& env) { return env.state(); }
    static const std::shared_ptr<const Program>& program(const Template& t) { return t.program(); }
};
}  // namespace detail

std::shared_ptr<const Program> compile(const Environment& env, const std::string& source,
                                       const std::string& name, const std::string& filename);

// A scope of variables; lookups walk to the parent. Frames are shared: a macro or `caller`
// keeps the scopes it was defined in alive for as long as it can still be called.
struct Frame : std::enable_shared_from_this<Frame> {
    std::shared_ptr<Frame> parent;
    std::vector<std::pair<std::string_view, Value>> vars;
    bool tracked = false;  // in RenderState::frames

    Value* find_local(std::string_view n) {
        for (auto& [k, v] : vars)
            if (k == n) return &v;
        return nullptr;
    }
    void set(std::string_view n, Value v);
};
using FramePtr = std::shared_ptr<Frame>;

struct BlockChain;

// Per-render state shared by every template taking part (parents, includes, imports).
struct RenderState {
    RenderState(const Environment& e, const Environment::State& s) : env(e), st(s) {}
    // Breaks the cycles a scope and the macros stored in it form.
    ~RenderState();
    RenderState(const RenderState&) = delete;
    RenderState& operator=(const RenderState&) = delete;
    const Environment& env;
    const Environment::State& st;
    const Context* ctx = nullptr;
    const Json* data = nullptr;
    Context processed;  // context processors' values
    std::vector<std::shared_ptr<const Template>> keep;
    std::vector<std::weak_ptr<Frame>> frames;
    int depth = 0;

    FramePtr new_frame(Frame* parent);
    // Shares a scope with a closure; its variables are dropped when the render ends.
    FramePtr capture(Frame* f);
    // `with_context` false: only the environment's globals (an include without context).
    const Value* lookup_root(std::string_view n, Value& tmp, bool with_context = true) const;
};

// Block overrides of one extends chain, the most derived first.
struct BlockChain : std::enable_shared_from_this<BlockChain> {
    std::unordered_map<std::string_view, std::vector<std::pair<const BlockStmt*, const Program*>>>
        blocks;
    FramePtr root;  // the template-level variables of the chain
    bool with_context = true;
};
using ChainPtr = std::shared_ptr<BlockChain>;

struct Exec {
    Exec(RenderState& r, const Program* p, Frame* f, BlockChain* c)
        : rs(r), prog(p), frame(f), chain(c) {}
    RenderState& rs;
    const Program* prog;
    Frame* frame;
    BlockChain* chain;
    int line = 0;
    // The parent a template's top level has chosen by `extends` (set only there).
    std::shared_ptr<const Template>* parent = nullptr;

    Value lookup(std::string_view n) const;
    // The variable itself (or, for data given to render, a reference in `tmp`); null if unset.
    // `local` tells whether it is a template variable rather than one given to render.
    const Value* lookup_ptr(std::string_view n, Value& tmp, bool& local) const;
    bool autoescape() const { return prog->autoescape; }
};

// ---- value helpers (values.cpp) ----
const Json& null_json();
Value make_shared_value(Json j);   // owned by a shared block, so copies are cheap
bool is_int(const Json& j);        // int or bool
long long to_int(const Json& j);   // fails when it does not fit in 64 bits
long long float_to_int(double d);  // truncates; fails beyond 64 bits
double to_double(const Json& j);
bool values_equal(const Value& a, const Value& b);
bool json_equal(const Json& a, const Json& b);
int compare_values(const Value& a, const Value& b);  // <0, 0, >0; throws on mismatch
void write_value(std::string& out, const Value& v, bool autoescape);
size_t utf8_length(std::string_view s);
std::vector<std::string_view> utf8_chars(std::string_view s);
std::string to_upper(std::string_view s);
std::string to_lower(std::string_view s);
std::string to_title(std::string_view s);
std::string to_capitalize(std::string_view s);
std::string python_str_strip(std::string_view s, std::string_view chars, bool left, bool right);
std::string tojson_html(const Json& j);
// Iterates a value like Python's iter(): lists, dict keys, string characters.
void for_each_item(const Value& v, const std::function<void(Value)>& fn);
std::vector<Value> to_list(const Value& v);
Value list_value(const std::vector<Value>& items);
Value getattr_value(const Value& v, std::string_view name);
// A safe string keeps its mark inside a list or dict as binary data of this subtype.
constexpr std::uint8_t kSafeSubtype = 0x4d;
inline bool is_safe_json(const Json& j) {
    return j.is_binary() && j.get_binary().has_subtype() &&
           j.get_binary().subtype() == kSafeSubtype;
}
inline std::string_view safe_text(const Json& j) {
    const auto& b = j.get_binary();
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}
// The form a value takes inside a list or dict; functions and macros cannot go there.
Json to_element(const Value& v);
// Element `e` of `container`: a reference when the container is one, a safe string back as
// Markup.
Value element(const Value& container, const Json& e);
Value getitem_value(const Value& v, const Value& key);
Value markup_or_string(std::string s, bool markup);

// ---- operators (eval.cpp) ----
Value binary_op(std::string_view op, const Value& a, const Value& b);
Value call_value(Exec& ex, const Value& callee, const Args& args);
// Python-like methods of strings, dicts and lists; `slot` (may be null) is the variable that
// mutating list methods change.
Value call_method(const Value& self, std::string_view name, const Args& args, Value* slot);
// Callable objects of the engine's own globals.
Value make_namespace(const Args& args);
bool set_namespace_attr(const Value& ns, std::string_view name, Value v);
Value stored(Value v);  // form kept in a variable: owned data moved into a shared block
bool has_method(const Value& v, std::string_view name);
bool is_method_name(std::string_view name);

// ---- formatting (format.cpp) ----
std::string percent_format(std::string_view fmt, const Value& args);
std::string percent_format(std::string_view fmt, const std::vector<Value>& pos,
                           const Json* mapping);
std::string brace_format(std::string_view fmt, const Args& args);

// ---- rendering (render.cpp) ----
// `self`: the blocks of the running template, callable by name.
Value template_reference(const Exec& ex);
std::string render_program(const Environment& env, const Program& p, const Context* ctx,
                           const Json* data);

}  // namespace jinja
