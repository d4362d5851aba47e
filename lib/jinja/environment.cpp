// Environment: registries, the compiled-template cache and the entry points.
#include <mutex>

#include "lib/jinja/internal.hpp"

namespace jinja {

namespace {

// One argument is the stop, two are start and stop, a third is the step, as in Python; further
// ones are ignored.
Value range_fn(const Args& a) {
    long long start = 0, stop = 0, step = 1;
    auto n = [&](size_t i) {
        if (!a.pos[i].is_data() || !is_int(a.pos[i].json())) fail("range() needs integers");
        return to_int(a.pos[i].json());
    };
    if (a.pos.size() == 1) {
        stop = n(0);
    } else if (a.pos.size() >= 2) {
        start = n(0);
        stop = n(1);
        if (a.pos.size() > 2) step = n(2);
    } else {
        fail("range expected at least 1 argument");
    }
    if (step == 0) fail("range() arg 3 must not be zero");
    // Counted in 128 bits, so that bounds near the 64-bit limits do not overflow.
    const __int128 span = step > 0 ? __int128{stop} - start : __int128{start} - stop;
    // Negated in 128 bits because the lowest 64-bit step has no positive counterpart in 64 bits.
    const __int128 st = step > 0 ? __int128{step} : -__int128{step};
    // Division rounded up: range(0, 10, 3) gives (10 + 2) / 3 = 4 items, namely 0, 3, 6 and 9. A
    // span of zero or less gives an empty list.
    const __int128 count = span <= 0 ? 0 : (span + st - 1) / st;
    if (count > 100000) fail("range too big");
    Json out = Json::array();
    for (__int128 i = 0; i < count; ++i) out.push_back(static_cast<long long>(start + i * step));
    return Value(std::move(out));
}

// Starts from a copy of a mapping or from a list of pairs; keyword arguments go in last and so win
// over equal keys.
Value dict_fn(const Args& a) {
    Json out = Json::object();
    if (!a.pos.empty()) {
        const Value& src = a.pos[0];
        if (src.is_data() && src.json().is_object()) {
            out = src.json();
        } else {
            for (auto& p : to_list(src)) {
                if (!p.is_data() || !p.json().is_array() || p.json().size() != 2)
                    fail("dict() needs pairs");
                out[Value(p.json()[0]).str()] = p.json()[1];
            }
        }
    }
    for (const auto& [k, v] : a.kw) {
        out[k] = to_element(v);
    }
    return Value(std::move(out));
}

// Hands out its items in turn. The position is mutable because attr is const; items must not be
// empty, which the cycler global checks, as next takes a remainder by its size.
struct Cycler : Object {
    std::vector<Value> items;
    mutable size_t pos = 0;
    Value attr(std::string_view n) const override {
        if (n == "current") return items[pos];
        if (n == "next") {
            // The function shares ownership, so it still works after the template has dropped the
            // cycler itself.
            auto self = std::static_pointer_cast<const Cycler>(shared_from_this());
            return Value::function([self](const Args&) {
                // Gives the current item and then advances: with items a and b the calls give a,
                // b, a. So `current` shows what the following call of next will return.
                Value v = self->items[self->pos];
                self->pos = (self->pos + 1) % self->items.size();
                return v;
            });
        }
        if (n == "reset") {
            auto self = std::static_pointer_cast<const Cycler>(shared_from_this());
            return Value::function([self](const Args&) {
                self->pos = 0;
                return Value(nullptr);
            });
        }
        return Value();
    }
};

// Gives an empty text on the first call and the separator on later ones, so a loop can write it
// before its items without a leading separator.
struct Joiner : Object {
    std::string sep;
    mutable bool used = false;
    bool callable() const override { return true; }
    Value call(const Args&) const override {
        if (!used) {
            used = true;
            return Value(Json(""));
        }
        return Value(Json(sep));
    }
};

// The length test keeps size() - 5 from wrapping around; the match is case-sensitive.
bool default_autoescape(std::string_view name) {
    return name.size() >= 5 && name.substr(name.size() - 5) == ".html";
}

}  // namespace

Environment::Environment() : state_(std::make_unique<State>()) {
    register_builtin_filters(state_->filters);
    register_builtin_tests(state_->tests);
    state_->autoescape = default_autoescape;
    state_->globals["range"] = Value::function(range_fn);
    state_->globals["dict"] = Value::function(dict_fn);
    state_->globals["namespace"] = Value::function(make_namespace);
    state_->globals["cycler"] = Value::function([](const Args& a) {
        if (a.pos.empty()) fail("cycler needs at least one item");
        auto c = std::make_shared<Cycler>();
        c->items = a.pos;
        return Value(std::shared_ptr<Object>(std::move(c)));
    });
    state_->globals["joiner"] = Value::function([](const Args& a) {
        auto j = std::make_shared<Joiner>();
        const Value* s = a.get(0, "sep");
        j->sep = s ? s->str() : ", ";
        return Value(std::shared_ptr<Object>(std::move(j)));
    });
}

Environment::~Environment() = default;

void Environment::set_loader(std::shared_ptr<Loader> loader) {
    // Loader and cache change under one lock, so no lookup finds a cached template of the old
    // loader beside the new one.
    std::unique_lock lock(state_->mu);
    state_->loader = std::move(loader);
    state_->cache.clear();
}

std::shared_ptr<Loader> Environment::loader() const {
    std::shared_lock lock(state_->mu);
    return state_->loader;
}

void Environment::add_filter(const std::string& name, FilterFn fn) {
    // The plain function takes no call context, so the wrapper drops it. A name already registered
    // is replaced, built-ins included.
    state_->filters[name] = [fn = std::move(fn)](CallCtx&, const Value& v, const Args& a) {
        return fn(v, a);
    };
}

void Environment::add_test(const std::string& name, TestFn fn) {
    state_->tests[name] = [fn = std::move(fn)](CallCtx&, const Value& v, const Args& a) {
        return fn(v, a);
    };
}

void Environment::add_global(const std::string& name, Value value) {
    state_->globals.insert_or_assign(name, stored(std::move(value)));
}

void Environment::add_context_processor(ContextProcessor fn) {
    state_->processors.push_back(std::move(fn));
}

void Environment::set_autoescape(std::function<bool(std::string_view)> predicate) {
    state_->autoescape = std::move(predicate);
    // Templates compiled under the old predicate leave the cache and are compiled again on the
    // next request; a Template already handed out stays as it is.
    clear_cache();
}

void Environment::set_auto_reload(bool on) {
    std::unique_lock lock(state_->mu);
    state_->auto_reload = on;
}

bool Environment::auto_reload() const {
    std::shared_lock lock(state_->mu);
    return state_->auto_reload;
}

void Environment::clear_cache() {
    std::unique_lock lock(state_->mu);
    state_->cache.clear();
}

// Serves from the cache, else loads and compiles. The freshness check, loading and compiling run
// without the lock, so other threads are not held up; two threads may then compile the same name,
// and the one that finishes last stays in the cache.
std::shared_ptr<const Template> Environment::get_template(const std::string& name) const {
    std::shared_ptr<Loader> loader;
    {
        std::shared_lock lock(state_->mu);
        auto it = state_->cache.find(name);
        if (it != state_->cache.end()) {
            auto t = it->second;
            const bool check = state_->auto_reload;
            lock.unlock();
            if (!check || t->is_uptodate()) return t;
            lock.lock();
        }
        loader = state_->loader;
    }
    if (!loader) throw TemplateNotFound(name);
    Source src = loader->get_source(*this, name);
    auto prog = compile(*this, src.text, name, src.filename.empty() ? name : src.filename);
    // Set before the template reaches the cache, where other threads could read it.
    const_cast<Program&>(*prog).uptodate = std::move(src.uptodate);
    auto t = std::make_shared<const Template>(*this, std::move(prog));
    std::unique_lock lock(state_->mu);
    // If set_loader ran in the meantime, the caller still gets this template, but it must not
    // enter a cache that now belongs to another loader.
    if (state_->loader == loader) state_->cache[name] = t;
    return t;
}

// Bypasses loader and cache, so the source is compiled on each call; the name doubles as the file
// name.
std::shared_ptr<const Template> Environment::from_string(const std::string& source,
                                                         const std::string& name) const {
    return std::make_shared<const Template>(*this, compile(*this, source, name, name));
}

std::string Environment::render(const std::string& name, const Context& ctx) const {
    // The temporary shared pointer keeps the template alive while it renders, even if the cache is
    // cleared meanwhile.
    return get_template(name)->render(ctx);
}

std::string Environment::render(const std::string& name, const Json& data) const {
    return get_template(name)->render(data);
}

// ---- Template ----

Template::Template(const Environment& env, std::shared_ptr<const Program> program)
    : env_(&env), program_(std::move(program)) {}

std::string Template::render(const Context& ctx) const {
    return render_program(*env_, *program_, &ctx, nullptr);
}

std::string Template::render(const Json& data) const {
    if (!data.is_object() && !data.is_null())
        throw TemplateError("render data must be a JSON object");
    return render_program(*env_, *program_, nullptr, &data);
}

const std::string& Template::name() const {
    return program_->name;
}
const std::string& Template::filename() const {
    return program_->filename;
}

bool Template::is_uptodate() const {
    // Without a freshness function the template counts as current.
    return !program_->uptodate || program_->uptodate();
}

}  // namespace jinja
