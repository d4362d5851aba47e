#pragma once
// Template engine with Jinja syntax and semantics.
//
//   jinja::Environment env;
//   env.set_loader(std::make_shared<jinja::FileSystemLoader>("templates"));
//   env.add_filter("eur", [](const jinja::Value& v, const jinja::Args& a) { ... });
//   env.add_global("url_for", jinja::Value::function([](const jinja::Args& a) { ... }));
//   env.add_context_processor([] { return jinja::Context{{"LANG", "de"}}; });
//   std::string html = env.render("page.html", jinja::Context{{"rows", rows}});
//
// Templates compile once into an immutable tree that many threads render at the same time.
// Register filters, tests, globals and context processors before rendering starts; the loader,
// the cache and the auto-reload switch may change at any time.
//
// Values are JSON data (nlohmann::ordered_json), safe strings (Markup) or objects (native
// functions, macros). Undefined names behave like Jinja's ChainableUndefined: they print
// empty, are false, iterate as empty, and their attributes and items are undefined again.
// Templates whose name passes the autoescape predicate (default: ends with ".html") escape
// every printed value that is not Markup.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace jinja {

using Json = nlohmann::ordered_json;

class Value;
struct Args;
class Environment;

// ---- errors ---------------------------------------------------------------------------------

class TemplateError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Bad template source. what() reads "<name>, line <n>: <message>".
class TemplateSyntaxError : public TemplateError {
  public:
    TemplateSyntaxError(const std::string& message, const std::string& name, int line);
    const std::string& message() const { return message_; }
    const std::string& template_name() const { return name_; }
    int line() const { return line_; }

  private:
    std::string message_, name_;
    int line_;
};

// Failure while rendering (bad operand, failing filter, ...). Same what() form.
class TemplateRuntimeError : public TemplateError {
  public:
    TemplateRuntimeError(const std::string& message, const std::string& name, int line);
    const std::string& message() const { return message_; }
    const std::string& template_name() const { return name_; }
    int line() const { return line_; }

  private:
    std::string message_, name_;
    int line_;
};

class TemplateNotFound : public TemplateError {
  public:
    explicit TemplateNotFound(const std::string& name);
    const std::string& name() const { return name_; }

  private:
    std::string name_;
};

// ---- values ---------------------------------------------------------------------------------

// A string that needs no escaping.
struct Markup {
    std::string text;
};

// Escapes & < > " ' like markupsafe.
std::string escape(std::string_view s);
void escape_to(std::string& out, std::string_view s);

// Something that is not plain data: native function, macro, loop object, namespace.
class Object : public std::enable_shared_from_this<Object> {
  public:
    virtual ~Object() = default;
    virtual bool callable() const { return false; }
    // Throws when not callable.
    virtual Value call(const Args& args) const;
    // Undefined when absent.
    virtual Value attr(std::string_view name) const;
    // obj.name(args): by default attr(name) called with args.
    virtual Value call_method(std::string_view name, const Args& args) const;
    // Text when printed.
    virtual std::string str() const;
};

using Function = std::function<Value(const Args&)>;

class Value {
  public:
    enum class Kind : unsigned char { Undefined, Data, Markup, Object };

    Value() noexcept {}  // undefined
    Value(Json j) : kind_(Kind::Data) { own(std::move(j)); }
    template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Value> && !std::is_same_v<std::decay_t<T>, Json> &&
             !std::is_same_v<std::decay_t<T>, jinja::Markup> && std::is_constructible_v<Json, T&&>)
        Value(T&& v)
        : kind_(Kind::Data) {
        own(Json(std::forward<T>(v)));
    }
    Value(jinja::Markup m) : kind_(Kind::Markup) { own(Json(std::move(m.text))); }
    Value(std::shared_ptr<jinja::Object> o) noexcept : kind_(Kind::Object), keep_(std::move(o)) {}

    Value(const Value& o) : kind_(o.kind_), ptr_(o.ptr_), keep_(o.keep_) {
        if (o.owns_) own(Json(o.own_));
    }
    Value(Value&& o) noexcept : kind_(o.kind_), ptr_(o.ptr_), keep_(std::move(o.keep_)) {
        if (o.owns_) own(std::move(o.own_));
    }
    Value& operator=(const Value& o) {
        if (this != &o) *this = Value(o);
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            this->~Value();
            new (this) Value(std::move(o));
        }
        return *this;
    }
    ~Value() {
        if (owns_) own_.~Json();
    }

    // Refers to j without copying; j (or `keep`) must outlive the value.
    static Value ref(const Json& j, std::shared_ptr<const void> keep = {}) {
        Value v;
        v.kind_ = Kind::Data;
        v.ptr_ = &j;
        v.keep_ = std::move(keep);
        return v;
    }
    static Value function(Function f);
    static Value undefined() { return Value(); }

    Kind kind() const { return kind_; }
    bool is_undefined() const { return kind_ == Kind::Undefined; }
    bool is_data() const { return kind_ == Kind::Data; }
    bool is_markup() const { return kind_ == Kind::Markup; }
    bool is_object() const { return kind_ == Kind::Object; }
    bool is_none() const { return is_data() && json().is_null(); }
    // Plain or safe string.
    bool is_string() const { return kind_ == Kind::Markup || (is_data() && json().is_string()); }
    bool is_number() const;  // int or float, not bool
    bool is_callable() const;

    // The data (also the text of Markup); null for undefined and objects.
    const Json& json() const { return *ptr_; }
    // Text of a string or Markup value; throws otherwise.
    const std::string& string() const;
    jinja::Object* object() const;
    // Python truthiness.
    bool truthy() const;
    // Python str(): 1.0 -> "1.0", True -> "True", None -> "None", lists as repr.
    std::string str() const;
    void str_to(std::string& out) const;
    // Turns a reference into an owned copy (Data only).
    Value owned() const;

  private:
    friend struct ValueAccess;
    static const Json null_;
    // Owned data lives in own_, constructed only when owns_; ptr_ always points at the data.
    void own(Json&& j) noexcept {
        new (&own_) Json(std::move(j));
        owns_ = true;
        ptr_ = &own_;
    }
    Kind kind_ = Kind::Undefined;
    bool owns_ = false;
    union {
        Json own_;
    };
    const Json* ptr_ = &null_;
    std::shared_ptr<const void> keep_;
};

// Arguments of a call: positional values and keyword values in call order.
struct Args {
    std::vector<Value> pos;
    std::vector<std::pair<std::string, Value>> kw;

    const Value* find(std::string_view name) const;
    // Positional i, else keyword `name`, else nullptr.
    const Value* get(size_t i, std::string_view name) const;
};

// Name -> value given to one rendering.
using Context = std::map<std::string, Value, std::less<>>;

using FilterFn = std::function<Value(const Value& value, const Args& args)>;
using TestFn = std::function<bool(const Value& value, const Args& args)>;
using ContextProcessor = std::function<Context()>;

// Python-style texts, also useful to filters written elsewhere.
std::string python_float(double d);      // repr(): 1.0, 0.30000000000000004, 1e+16
std::string python_repr(const Json& j);  // repr() of data: ['a', 1, None]

// ---- loaders --------------------------------------------------------------------------------

struct Source {
    std::string text;
    std::string filename;
    // Called before each reuse of a cached template when auto-reload is on; empty = always.
    std::function<bool()> uptodate;
};

class Loader {
  public:
    virtual ~Loader() = default;
    // Throws TemplateNotFound.
    virtual Source get_source(const Environment& env, const std::string& name) const = 0;
    virtual std::vector<std::string> list_templates() const { return {}; }
};

// Templates below one folder; names are '/'-separated relative paths. Names that leave the
// folder ("..", absolute paths) are not found. Up-to-date while the file's mtime is unchanged.
class FileSystemLoader : public Loader {
  public:
    explicit FileSystemLoader(std::filesystem::path dir);
    Source get_source(const Environment& env, const std::string& name) const override;
    std::vector<std::string> list_templates() const override;

  private:
    std::filesystem::path dir_;
};

// Templates held in memory (tests, small built-in pages).
class MapLoader : public Loader {
  public:
    explicit MapLoader(std::map<std::string, std::string> templates);
    Source get_source(const Environment& env, const std::string& name) const override;
    std::vector<std::string> list_templates() const override;

  private:
    std::map<std::string, std::string> templates_;
};

// ---- templates ------------------------------------------------------------------------------

struct Program;  // compiled tree (internal)
namespace detail {
struct Access;  // the engine's own stages reach the compiled parts through it
}

class Template {
  public:
    Template(const Environment& env, std::shared_ptr<const Program> program);
    std::string render(const Context& ctx = {}) const;
    // Names are the keys of the JSON object `data`, which is read in place.
    std::string render(const Json& data) const;
    const std::string& name() const;
    const std::string& filename() const;
    // False once the source has changed (by the loader's up-to-date check).
    bool is_uptodate() const;

  private:
    friend struct detail::Access;
    const std::shared_ptr<const Program>& program() const { return program_; }

    const Environment* env_;
    std::shared_ptr<const Program> program_;
};

// ---- environment ----------------------------------------------------------------------------

class Environment {
  public:
    Environment();
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    void set_loader(std::shared_ptr<Loader> loader);
    std::shared_ptr<Loader> loader() const;

    void add_filter(const std::string& name, FilterFn fn);
    void add_test(const std::string& name, TestFn fn);
    void add_global(const std::string& name, Value value);
    // Runs on every render; a value passed to render under the same name wins.
    void add_context_processor(ContextProcessor fn);
    // Decides from the template name whether printed values are escaped.
    void set_autoescape(std::function<bool(std::string_view name)> predicate);

    // When on, a cached template's up-to-date check runs before every reuse.
    void set_auto_reload(bool on);
    bool auto_reload() const;
    void clear_cache();

    // Loads (or takes from the cache) and compiles. Throws TemplateNotFound,
    // TemplateSyntaxError.
    std::shared_ptr<const Template> get_template(const std::string& name) const;
    // Compiles a source string; `name` decides autoescape and appears in errors.
    std::shared_ptr<const Template> from_string(const std::string& source,
                                                const std::string& name = "<string>") const;

    std::string render(const std::string& name, const Context& ctx = {}) const;
    std::string render(const std::string& name, const Json& data) const;

    struct State;  // internal

  private:
    friend struct detail::Access;
    const State& state() const { return *state_; }

    std::unique_ptr<State> state_;
};

}  // namespace jinja
