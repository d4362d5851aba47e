// Statement execution: output, control flow, inheritance, includes and macros.
#include "lib/jinja/nodes.hpp"

namespace jinja {

namespace {

constexpr int kMaxDepth = 100;

struct DepthGuard {
    RenderState& rs;
    explicit DepthGuard(RenderState& r) : rs(r) {
        if (++rs.depth > kMaxDepth) {
            --rs.depth;
            fail("maximum recursion depth exceeded");
        }
    }
    ~DepthGuard() { --rs.depth; }
};

// Runs a template's top level: registers its blocks, follows `extends`.
void render_root(const Program& p, Exec& ex, std::string& out);

std::shared_ptr<const Template> load(Exec& ex, const std::string& name) {
    auto t = ex.rs.env.get_template(name);
    ex.rs.keep.push_back(t);
    return t;
}

std::string name_of(const Value& v) {
    if (!v.is_string()) fail("template name must be a string");
    return v.string();
}

}  // namespace

void render_body(const Body& body, Exec& ex, std::string& out) {
    const Stmt* cur = nullptr;
    try {
        for (const auto& s : body) {
            cur = s.get();
            s->render(ex, out);
        }
    } catch (const TemplateError&) {
        throw;
    } catch (const std::exception& e) {
        throw TemplateRuntimeError(e.what(), ex.prog->name, cur ? cur->line : 0);
    }
}

void PrintStmt::render(Exec& ex, std::string& out) const {
    write_value(out, expr->eval(ex), ex.autoescape());
}

void IfStmt::render(Exec& ex, std::string& out) const {
    for (const auto& [cond, body] : branches)
        if (cond->eval(ex).truthy()) {
            render_body(body, ex, out);
            return;
        }
    render_body(otherwise, ex, out);
}

// ---- for ----

namespace {

struct Loop : Object {
    long long index0 = 0, length = 0;
    Value attr(std::string_view n) const override {
        if (n == "index") return Value(Json(index0 + 1));
        if (n == "index0") return Value(Json(index0));
        if (n == "first") return Value(index0 == 0);
        if (n == "last") return Value(index0 == length - 1);
        if (n == "length") return Value(Json(length));
        if (n == "revindex") return Value(Json(length - index0));
        if (n == "revindex0") return Value(Json(length - index0 - 1));
        if (n == "depth") return Value(Json(1));
        if (n == "depth0") return Value(Json(0));
        if (n == "cycle") {
            const long long i = index0;
            return Value::function([i](const Args& a) -> Value {
                if (a.pos.empty()) fail("no items for cycling given");
                return a.pos[static_cast<size_t>(i % static_cast<long long>(a.pos.size()))];
            });
        }
        return Value();
    }
    // loop.cycle(...) is called on every row: answer it without a bound function object.
    Value call_method(std::string_view n, const Args& a) const override {
        if (n != "cycle") return Object::call_method(n, a);
        if (a.pos.empty()) fail("no items for cycling given");
        return a.pos[static_cast<size_t>(index0 % static_cast<long long>(a.pos.size()))];
    }
    std::string str() const override {
        return "<LoopContext " + std::to_string(index0 + 1) + "/" + std::to_string(length) + ">";
    }
};

void assign_target(Frame& f, const Target& t, const Value& item, size_t* slots) {
    if (!t.tuple) {
        if (slots)
            f.vars[slots[0]].second = item;
        else
            f.set(t.names[0], stored(item));
        return;
    }
    std::vector<Value> parts;
    if (item.is_data() && item.json().is_array()) {
        const Json& a = item.json();
        for (size_t i = 0; i < a.size(); ++i)
            parts.push_back(ValueAccess::ptr(item) ? Value::ref(a[i], ValueAccess::keep(item))
                                                   : Value(a[i]));
    } else {
        parts = to_list(item);
    }
    if (parts.size() != t.names.size())
        fail("cannot unpack " + std::to_string(parts.size()) + " values into " +
             std::to_string(t.names.size()) + " names");
    for (size_t i = 0; i < parts.size(); ++i) {
        if (slots)
            f.vars[slots[i]].second = parts[i];
        else
            f.set(t.names[i], stored(parts[i]));
    }
}

}  // namespace

void ForStmt::render(Exec& ex, std::string& out) const {
    Value seq = iter->eval(ex);
    if (seq.is_data() && !ValueAccess::ptr(seq)) seq = make_shared_value(Json(seq.json()));
    Frame f;
    f.parent = ex.frame;
    f.vars.reserve(target.names.size() + 4);
    size_t slots[16];
    if (target.names.size() > 16) fail("too many loop variables");
    for (size_t i = 0; i < target.names.size(); ++i) {
        slots[i] = f.vars.size();
        f.vars.emplace_back(target.names[i], Value());
    }
    auto loop = std::make_shared<Loop>();
    Loop* lp = loop.get();
    f.vars.emplace_back("loop", Value(std::shared_ptr<Object>(std::move(loop))));
    Exec inner{ex.rs, ex.prog, &f, ex.chain};

    const Json* arr = nullptr;
    std::vector<Value> items;
    if (seq.is_data() && seq.json().is_array() && !cond) {
        arr = &seq.json();
        lp->length = static_cast<long long>(arr->size());
    } else {
        items = to_list(seq);
        if (cond) {
            std::vector<Value> kept;
            for (auto& it : items) {
                assign_target(f, target, it, slots);
                if (cond->eval(inner).truthy()) kept.push_back(std::move(it));
            }
            items = std::move(kept);
        }
        lp->length = static_cast<long long>(items.size());
    }
    if (lp->length == 0) {
        render_body(otherwise, ex, out);
        return;
    }
    const auto& keep = ValueAccess::keep(seq);
    for (long long i = 0; i < lp->length; ++i) {
        lp->index0 = i;
        if (arr)
            assign_target(f, target, Value::ref((*arr)[static_cast<size_t>(i)], keep), slots);
        else
            assign_target(f, target, items[static_cast<size_t>(i)], slots);
        render_body(body, inner, out);
    }
}

// ---- set ----

void SetStmt::render(Exec& ex, std::string& out) const {
    (void)out;
    if (!attr.empty()) {
        const Value ns = ex.lookup(target.names[0]);
        if (!set_namespace_attr(ns, attr, value->eval(ex)))
            fail("cannot assign attribute on non-namespace object");
        return;
    }
    Value v;
    if (value) {
        v = value->eval(ex);
    } else {
        std::string s;
        render_body(body, ex, s);
        v = markup_or_string(std::move(s), ex.autoescape());
        for (const auto& f : filters) v = f->apply(ex, v);
    }
    assign_target(*ex.frame, target, v, nullptr);
}

// ---- inheritance ----

namespace {

struct Super : Object {
    RenderState* rs;
    BlockChain* chain;
    std::string_view name;
    size_t level;
    bool callable() const override { return true; }
    Value call(const Args&) const override;
};

void render_block_level(RenderState& rs, BlockChain* chain, std::string_view name, size_t level,
                        Frame* scope, std::string& out) {
    const auto& list = chain->blocks.at(name);
    const auto& [blk, prog] = list[level];
    Frame f;
    f.parent = scope ? scope : chain->root;
    if (level + 1 < list.size()) {
        auto s = std::make_shared<Super>();
        s->rs = &rs;
        s->chain = chain;
        s->name = name;
        s->level = level + 1;
        f.vars.emplace_back("super", Value(std::shared_ptr<Object>(std::move(s))));
    }
    Exec ex{rs, prog, &f, chain};
    render_body(blk->body, ex, out);
}

Value Super::call(const Args&) const {
    std::string s;
    render_block_level(*rs, chain, name, level, nullptr, s);
    return Value(Markup{std::move(s)});
}

}  // namespace

void BlockStmt::render(Exec& ex, std::string& out) const {
    if (!ex.chain->blocks.count(name)) fail("block '" + name + "' is not registered");
    render_block_level(ex.rs, ex.chain, name, 0, scoped ? ex.frame : nullptr, out);
}

void ExtendsStmt::render(Exec&, std::string&) const {
    // Handled by the top level of the template (render_root).
}

namespace {

void render_root(const Program& p, Exec& ex, std::string& out) {
    DepthGuard guard(ex.rs);
    for (const auto& [n, b] : p.blocks) ex.chain->blocks[n].emplace_back(b, &p);
    std::shared_ptr<const Template> parent;
    std::string discard;
    const Stmt* cur = nullptr;
    try {
        for (const auto& s : p.body) {
            cur = s.get();
            if (auto* e = dynamic_cast<const ExtendsStmt*>(s.get())) {
                if (parent) fail("extended multiple times");
                parent = load(ex, name_of(e->parent->eval(ex)));
                continue;
            }
            if (!parent) {
                s->render(ex, out);
                continue;
            }
            // After extends only the side effects count: the parent produces the output.
            if (dynamic_cast<const DataStmt*>(s.get()) || dynamic_cast<const BlockStmt*>(s.get()) ||
                dynamic_cast<const PrintStmt*>(s.get()))
                continue;
            discard.clear();
            s->render(ex, discard);
        }
    } catch (const TemplateError&) {
        throw;
    } catch (const std::exception& e) {
        throw TemplateRuntimeError(e.what(), p.name, cur ? cur->line : 0);
    }
    if (parent) {
        Exec pe{ex.rs, parent->program().get(), ex.frame, ex.chain};
        render_root(*parent->program(), pe, out);
    }
}

}  // namespace

// ---- include and import ----

void IncludeStmt::render(Exec& ex, std::string& out) const {
    const Value v = name->eval(ex);
    std::shared_ptr<const Template> t;
    std::vector<std::string> names;
    if (v.is_data() && v.json().is_array()) {
        for (const auto& n : v.json())
            if (n.is_string()) names.push_back(n.get<std::string>());
    } else {
        names.push_back(name_of(v));
    }
    for (const auto& n : names) {
        try {
            t = load(ex, n);
            break;
        } catch (const TemplateNotFound&) {
        }
    }
    if (!t) {
        if (ignore_missing) return;
        throw TemplateNotFound(names.empty() ? std::string() : names.back());
    }
    Frame root;
    root.parent = with_context ? ex.frame : nullptr;
    BlockChain chain;
    chain.root = &root;
    Exec ie{ex.rs, t->program().get(), &root, &chain};
    render_root(*t->program(), ie, out);
}

namespace {
struct Module : Object {
    Frame* frame;
    std::string text;
    Value attr(std::string_view n) const override {
        if (Value* v = frame->find_local(n)) return *v;
        return Value();
    }
    std::string str() const override { return text; }
};
}  // namespace

void ImportStmt::render(Exec& ex, std::string& out) const {
    (void)out;
    auto t = load(ex, name_of(name->eval(ex)));
    auto frame = std::make_unique<Frame>();
    Frame* mf = frame.get();
    ex.rs.module_frames.push_back(std::move(frame));
    auto chain = std::make_unique<BlockChain>();
    chain->root = mf;
    Exec ie{ex.rs, t->program().get(), mf, chain.get()};
    std::string text;
    render_root(*t->program(), ie, text);
    // Macros of the module refer to its chain while they run.
    ex.rs.module_chains.push_back(std::move(chain));
    if (!alias.empty()) {
        auto m = std::make_shared<Module>();
        m->frame = mf;
        m->text = std::move(text);
        ex.frame->set(alias, Value(std::shared_ptr<Object>(std::move(m))));
        return;
    }
    for (const auto& [n, as] : names) {
        Value* v = mf->find_local(n);
        if (!v) fail("the template '" + t->name() + "' does not export '" + n + "'");
        ex.frame->set(as, *v);
    }
}

// ---- macros ----

namespace {

struct Macro : Object {
    RenderState* rs;
    const Program* prog;
    BlockChain* chain;
    Frame* scope;
    std::string_view name;
    const std::vector<Param>* params;
    const Body* body;
    bool callable() const override { return true; }
    Value call(const Args& a) const override {
        DepthGuard guard(*rs);
        Frame f;
        f.parent = scope;
        f.vars.reserve(params->size() + 3);
        Exec ex{*rs, prog, &f, chain};
        Json varargs = Json::array();
        for (size_t i = params->size(); i < a.pos.size(); ++i) varargs.push_back(a.pos[i].json());
        Json kwargs = Json::object();
        for (const auto& [k, v] : a.kw) {
            bool known = k == "caller";
            for (const auto& p : *params) known = known || p.name == k;
            if (!known) kwargs[k] = v.json();
        }
        for (size_t i = 0; i < params->size(); ++i) {
            const Param& p = (*params)[i];
            if (i < a.pos.size()) {
                if (a.find(p.name))
                    fail("macro '" + std::string(name) + "' got multiple values for argument '" +
                         p.name + "'");
                f.vars.emplace_back(p.name, stored(a.pos[i]));
            } else if (const Value* v = a.find(p.name)) {
                f.vars.emplace_back(p.name, stored(*v));
            } else if (p.def) {
                f.vars.emplace_back(p.name, stored(p.def->eval(ex)));
            } else {
                f.vars.emplace_back(p.name, Value());
            }
        }
        if (const Value* c = a.find("caller")) f.vars.emplace_back("caller", *c);
        f.vars.emplace_back("varargs", Value(std::move(varargs)));
        f.vars.emplace_back("kwargs", Value(std::move(kwargs)));
        std::string out;
        out.reserve(256);
        render_body(*body, ex, out);
        return markup_or_string(std::move(out), prog->autoescape);
    }
    std::string str() const override { return "<Macro '" + std::string(name) + "'>"; }
    Value attr(std::string_view n) const override {
        if (n == "name") return Value(Json(std::string(name)));
        return Value();
    }
};

}  // namespace

void MacroStmt::render(Exec& ex, std::string&) const {
    auto m = std::make_shared<Macro>();
    m->rs = &ex.rs;
    m->prog = ex.prog;
    m->chain = ex.chain;
    m->scope = ex.frame;
    m->name = name;
    m->params = &params;
    m->body = &body;
    ex.frame->set(name, Value(std::shared_ptr<Object>(std::move(m))));
}

void CallBlockStmt::render(Exec& ex, std::string& out) const {
    auto caller = std::make_shared<Macro>();
    caller->rs = &ex.rs;
    caller->prog = ex.prog;
    caller->chain = ex.chain;
    caller->scope = ex.frame;
    caller->name = "caller";
    caller->params = &params;
    caller->body = &body;
    const Value fn = call->fn->eval(ex);
    Args a = call->args.eval(ex);
    a.kw.emplace_back("caller", Value(std::shared_ptr<Object>(std::move(caller))));
    write_value(out, call_value(ex, fn, a), ex.autoescape());
}

void FilterBlockStmt::render(Exec& ex, std::string& out) const {
    std::string s;
    render_body(body, ex, s);
    Value v = markup_or_string(std::move(s), ex.autoescape());
    for (const auto& f : filters) v = f->apply(ex, v);
    write_value(out, v, ex.autoescape());
}

void WithStmt::render(Exec& ex, std::string& out) const {
    Frame f;
    f.parent = ex.frame;
    for (const auto& [n, e] : vars) f.vars.emplace_back(n, stored(e->eval(ex)));
    Exec inner{ex.rs, ex.prog, &f, ex.chain};
    render_body(body, inner, out);
}

// ---- entry ----

std::string render_program(const Environment& env, const Program& p, const Context* ctx,
                           const Json* data) {
    RenderState rs{env, env.state()};
    rs.ctx = ctx;
    rs.data = data;
    for (const auto& proc : rs.st.processors)
        for (auto& [k, v] : proc()) rs.processed.insert_or_assign(k, std::move(v));
    Frame root;
    BlockChain chain;
    chain.root = &root;
    Exec ex{rs, &p, &root, &chain};
    std::string out;
    out.reserve(p.size_hint.load(std::memory_order_relaxed) + 64);
    try {
        render_root(p, ex, out);
    } catch (const EvalError& e) {
        throw TemplateRuntimeError(e.what(), p.name, 0);
    }
    p.size_hint.store(out.size(), std::memory_order_relaxed);
    return out;
}

}  // namespace jinja
