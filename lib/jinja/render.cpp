// Statement execution: output, control flow, inheritance, includes and macros.
#include "lib/jinja/nodes.hpp"

namespace jinja {

namespace {

constexpr int kMaxDepth = 100;

// Counts nesting in rs.depth, which render_root and Macro::call both raise, so extends chains,
// includes, imports and macro calls share one budget. The hundredth nested level still runs and
// the next one fails.
struct DepthGuard {
    RenderState& rs;
    explicit DepthGuard(RenderState& r) : rs(r) {
        if (++rs.depth > kMaxDepth) {
            // A constructor that throws gets no destructor call, so the count has to be taken back
            // by hand here.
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
    // Blocks and macros keep raw pointers into the template's program, so the render state holds
    // every loaded template until the render ends.
    ex.rs.keep.push_back(t);
    return t;
}

std::string name_of(const Value& v) {
    if (!v.is_string()) fail("template name must be a string");
    return v.string();
}

}  // namespace

// Runs the statements in order and ties errors to a place. A TemplateError passes through
// unchanged, so a line recorded by an inner body is not overwritten by the enclosing one; other
// standard exceptions become a TemplateRuntimeError with the line of the statement that was
// running.
void render_body(const Body& body, Exec& ex, std::string& out) {
    const Stmt* cur = nullptr;
    try {
        // The target is a pointer because it can change midway: an extends inside a top-level if
        // sets *ex.parent, and the statements after it in that body then write to discard.
        std::string* o = &out;
        std::string discard;
        for (const auto& s : body) {
            cur = s.get();
            s->render(ex, *o);
            // Once a template has chosen its parent, only the parent writes.
            if (ex.parent && *ex.parent) o = &discard;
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

// The first truthy branch wins and later conditions are not evaluated. Bodies run in the same
// Exec, without a new scope, so a set inside an if stays visible after it and an extends there
// still counts as top level.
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

// The `loop` variable. ForStmt::render fills it and moves index0 forward for each row, while
// templates read it through attr and call_method. Items come either straight from seq's array or
// from the items vector, and item() hides which.
struct Loop : Object {
    long long index0 = 0, length = 0;
    Value seq;                        // the sequence, kept alive for previtem/nextitem
    const Json* arr = nullptr;        // seq's array when it is walked in place
    std::vector<Value> items;         // otherwise the items
    mutable std::vector<Value> last;  // arguments of the last changed() that said yes
    mutable bool changed_called = false;

    Value item(long long i) const {
        if (arr) return element(seq, (*arr)[static_cast<size_t>(i)]);
        return items[static_cast<size_t>(i)];
    }
    // Compares the arguments with those of the last call that returned true, so calls with 1, 1, 2
    // give true, false, true. The changed_called flag makes a first call without arguments true,
    // although last is then just as empty as the arguments.
    bool changed(const Args& a) const {
        if (changed_called && last.size() == a.pos.size() &&
            std::equal(last.begin(), last.end(), a.pos.begin(), values_equal))
            return false;
        changed_called = true;
        last = a.pos;
        return true;
    }
    // Picks by row number modulo the argument count: with three arguments, the row with index0 4
    // gets the one at position 1.
    Value cycle(const Args& a) const {
        if (a.pos.empty()) fail("no items for cycling given");
        return a.pos[static_cast<size_t>(index0 % static_cast<long long>(a.pos.size()))];
    }
    // With length 5 and index0 1, index is 2, revindex is 4 and revindex0 is 3. Unknown names, and
    // previtem or nextitem past either end, give an empty Value.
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
        if (n == "previtem") return index0 > 0 ? item(index0 - 1) : Value();
        if (n == "nextitem") return index0 + 1 < length ? item(index0 + 1) : Value();
        if (n == "cycle") {
            // The row number is copied, so a function taken from `loop.cycle` keeps answering for
            // the row on which it was read.
            const long long i = index0;
            return Value::function([i](const Args& a) -> Value {
                if (a.pos.empty()) fail("no items for cycling given");
                return a.pos[static_cast<size_t>(i % static_cast<long long>(a.pos.size()))];
            });
        }
        if (n == "changed") {
            // Unlike cycle, changed has to update state in the loop itself, so the function shares
            // ownership of the loop instead of copying from it.
            auto self = std::static_pointer_cast<const Loop>(shared_from_this());
            return Value::function([self](const Args& a) { return Value(self->changed(a)); });
        }
        return Value();
    }
    // Called on every row: answered without a bound function object.
    Value call_method(std::string_view n, const Args& a) const override {
        if (n == "cycle") return cycle(a);
        if (n == "changed") return Value(changed(a));
        return Object::call_method(n, a);
    }
    std::string str() const override {
        return "<LoopContext " + std::to_string(index0 + 1) + "/" + std::to_string(length) + ">";
    }
};

// Binds one item to one name or unpacks it over several. With slots, values go straight to known
// positions in f.vars without a search by name, so those positions must already exist; with null
// slots, each name goes through Frame::set.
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
        for (const auto& e : item.json()) parts.push_back(element(item, e));
    } else {
        parts = to_list(item);
    }
    // The counts must match exactly, so a three-element item cannot fill two names. The check
    // comes before the first assignment, which leaves the variables untouched on failure.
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

// Prepares one frame for the whole loop, decides where the items come from, then runs the body
// once per item. The length is fixed before the first row, since loop.last, loop.length and
// loop.revindex depend on it.
void ForStmt::render(Exec& ex, std::string& out) const {
    auto loop = std::make_shared<Loop>();
    // The shared pointer is moved into the frame further down, so the rest of the method reaches
    // the loop through this reference.
    Loop& lp = *loop;
    // Evaluated in the outer scope, before the loop variables exist, so the iterable can use an
    // outer variable with the same name as the target.
    lp.seq = iter->eval(ex);
    // This replacement of seq has to come before arr is set, because arr points into the JSON
    // array that seq holds.
    if (lp.seq.is_data() && !ValueAccess::ptr(lp.seq))
        lp.seq = make_shared_value(Json(lp.seq.json()));
    const FramePtr f = ex.rs.new_frame(ex.frame);
    f->vars.reserve(target.names.size() + 4);
    size_t slots[16];
    // The slot array is fixed at 16 entries, so the limit is checked before the first one is
    // written.
    if (target.names.size() > 16) fail("too many loop variables");
    for (size_t i = 0; i < target.names.size(); ++i) {
        slots[i] = f->vars.size();
        f->vars.emplace_back(target.names[i], Value());
    }
    f->vars.emplace_back("loop", Value(std::shared_ptr<Object>(std::move(loop))));
    // The parent slot is not passed on, so an extends in a loop body is rejected as not top level.
    Exec inner{ex.rs, ex.prog, f.get(), ex.chain};

    // An array is walked in place, without building a list of its items, but only when there is no
    // condition, as filtering needs a list of its own.
    if (lp.seq.is_data() && lp.seq.json().is_array() && !cond) {
        lp.arr = &lp.seq.json();
        lp.length = static_cast<long long>(lp.arr->size());
    } else {
        lp.items = to_list(lp.seq);
        // The condition is applied to every item before the first row, so the loop counters
        // describe only the kept rows: filtering 1, 2, 3, 4 by x > 2 gives a loop.length of 2.
        if (cond) {
            std::vector<Value> kept;
            for (auto& it : lp.items) {
                assign_target(*f, target, it, slots);
                // assign_target copied the item into its slot, so the original can be moved into
                // the kept list.
                if (cond->eval(inner).truthy()) kept.push_back(std::move(it));
            }
            lp.items = std::move(kept);
        }
        lp.length = static_cast<long long>(lp.items.size());
    }
    // Also reached when the condition rejected every item. The else body runs in the outer scope
    // and sees neither the loop variables nor `loop`.
    if (lp.length == 0) {
        render_body(otherwise, ex, out);
        return;
    }
    // Variables set in the body live for one iteration only.
    const size_t own = f->vars.size();
    for (long long i = 0; i < lp.length; ++i) {
        // Names added by the previous row lie behind the loop's own entries, so cutting the vector
        // back to own removes them and leaves the positions in slots valid.
        if (f->vars.size() > own)
            f->vars.erase(f->vars.begin() + static_cast<std::ptrdiff_t>(own), f->vars.end());
        lp.index0 = i;
        assign_target(*f, target, lp.item(i), slots);
        render_body(body, inner, out);
    }
}

// ---- set ----

void SetStmt::render(Exec& ex, std::string& out) const {
    (void)out;
    Value v;
    if (value) {
        v = value->eval(ex);
    } else {
        std::string s;
        // Block form: the body is rendered to a string, and each filter then receives the result
        // of the one before it.
        render_body(body, ex, s);
        v = markup_or_string(std::move(s), ex.autoescape());
        for (const auto& f : filters) v = f->apply(ex, v);
    }
    // The attribute form changes an existing namespace object found by lookup, so the new value is
    // visible wherever that object is, even after the current scope ends.
    if (!attr.empty()) {
        if (!set_namespace_attr(ex.lookup(target.names[0]), attr, std::move(v)))
            fail("cannot assign attribute on non-namespace object");
        return;
    }
    assign_target(*ex.frame, target, v, nullptr);
}

// ---- inheritance ----

namespace {

void render_block_level(RenderState& rs, BlockChain* chain, std::string_view name, size_t level,
                        Frame* scope, std::string& out);

// The `super` function of a block. It renders the same block at the next level up the inheritance
// chain and returns Markup, so that output counts as finished markup. It shares ownership of the
// chain but holds the render state by plain pointer, so it must not be called after the render.
struct Super : Object {
    RenderState* rs;
    ChainPtr chain;
    std::string_view name;
    size_t level;
    bool callable() const override { return true; }
    Value call(const Args&) const override {
        std::string s;
        render_block_level(*rs, chain.get(), name, level, nullptr, s);
        return Value(Markup{std::move(s)});
    }
};

// Renders one definition of a block. Each list runs from child to ancestor: if a page and its base
// both define a block, level 0 is the page's version and level 1, reached through super, the
// base's.
void render_block_level(RenderState& rs, BlockChain* chain, std::string_view name, size_t level,
                        Frame* scope, std::string& out) {
    const auto& list = chain->blocks.at(name);
    const auto& [blk, prog] = list[level];
    // Without a scope the block hangs directly off the chain's root frame, so it does not see loop
    // or with variables around the place where it stands.
    const FramePtr f = rs.new_frame(scope ? scope : chain->root.get());
    // The topmost definition has nothing above it, so its frame gets no `super`.
    if (level + 1 < list.size()) {
        auto s = std::make_shared<Super>();
        s->rs = &rs;
        s->chain = chain->shared_from_this();
        s->name = name;
        s->level = level + 1;
        f->vars.emplace_back("super", Value(std::shared_ptr<Object>(std::move(s))));
    }
    // Uses the program that defined this version of the block, so errors name that template and
    // not the one that placed the block.
    Exec ex{rs, prog, f.get(), chain};
    render_body(blk->body, ex, out);
}

// `self`: each block of the chain as a function that renders it once more.
struct SelfRef : Object {
    RenderState* rs;
    ChainPtr chain;
    Value render(std::string_view name) const {
        std::string s;
        render_block_level(*rs, chain.get(), name, 0, nullptr, s);
        return Value(Markup{std::move(s)});
    }
    Value attr(std::string_view n) const override {
        const auto it = chain->blocks.find(n);
        if (it == chain->blocks.end()) return Value();
        auto self = std::static_pointer_cast<const SelfRef>(shared_from_this());
        // The view is taken from the map key, not from the argument, because the returned function
        // may be called after the argument's text is gone.
        const std::string_view name = it->first;
        return Value::function([self, name](const Args&) { return self->render(name); });
    }
    Value call_method(std::string_view n, const Args& a) const override {
        if (!chain->blocks.count(n)) return Object::call_method(n, a);
        return render(chain->blocks.find(n)->first);
    }
    std::string str() const override { return "<TemplateReference>"; }
};

}  // namespace

Value template_reference(const Exec& ex) {
    auto r = std::make_shared<SelfRef>();
    r->rs = &ex.rs;
    r->chain = ex.chain->shared_from_this();
    return Value(std::shared_ptr<Object>(std::move(r)));
}

// Starts at level 0 wherever the statement stands, which is how a block placed in a parent
// template shows the child's version. A scoped block also sees the variables of the frame around
// it.
void BlockStmt::render(Exec& ex, std::string& out) const {
    if (!ex.chain->blocks.count(name)) fail("block '" + name + "' is not registered");
    render_block_level(ex.rs, ex.chain, name, 0, scoped ? ex.frame : nullptr, out);
}

// Only records the parent in the slot that render_root provides; the parent is rendered after the
// current template's top level has finished. The slot also shows whether an extends has already
// run.
void ExtendsStmt::render(Exec& ex, std::string&) const {
    if (!ex.parent) fail("cannot use extend from a non top-level scope");
    if (*ex.parent) fail("extended multiple times");
    *ex.parent = load(ex, name_of(parent->eval(ex)));
}

namespace {

void render_root(const Program& p, Exec& ex, std::string& out) {
    // Templates that extend or include each other in a circle come through here on each round, so
    // this guard ends them with an error.
    DepthGuard guard(ex.rs);
    // Blocks are registered before any statement runs, because a block statement looks itself up
    // in the chain. Since a child registers before its parent, its definitions come first in each
    // list.
    for (const auto& [n, b] : p.blocks) ex.chain->blocks[n].emplace_back(b, &p);
    std::shared_ptr<const Template> parent;
    Exec top{ex.rs, &p, ex.frame, ex.chain};
    top.parent = &parent;
    std::string discard;
    const Stmt* cur = nullptr;
    try {
        for (const auto& s : p.body) {
            cur = s.get();
            // Output written before the extends statement is kept and ends up in front of the
            // parent's output.
            if (!parent) {
                s->render(top, out);
                continue;
            }
            // After extends only the side effects count: the parent produces the output.
            if (dynamic_cast<const DataStmt*>(s.get()) || dynamic_cast<const BlockStmt*>(s.get()) ||
                dynamic_cast<const PrintStmt*>(s.get()))
                continue;
            discard.clear();
            // Statements such as set, import and macro still run, because the parent shares this
            // frame and can use the names they define.
            s->render(top, discard);
        }
    } catch (const TemplateError&) {
        throw;
    } catch (const std::exception& e) {
        throw TemplateRuntimeError(e.what(), p.name, cur ? cur->line : 0);
    }
    if (parent) {
        // The parent gets the same frame and block chain, which is what lets the child's variables
        // and blocks take effect in it. A parent with its own extends repeats the process.
        Exec pe{ex.rs, detail::Access::program(*parent).get(), ex.frame, ex.chain};
        render_root(*detail::Access::program(*parent), pe, out);
    }
}

// A fresh block chain whose top-level scope has the given parent.
ChainPtr new_chain(RenderState& rs, Frame* parent, bool with_context) {
    auto chain = std::make_shared<BlockChain>();
    chain->root = rs.new_frame(parent);
    // Captured at once, so the destructor of the render state also empties this frame.
    rs.capture(chain->root.get());
    chain->with_context = with_context;
    return chain;
}

}  // namespace

// ---- include and import ----

void IncludeStmt::render(Exec& ex, std::string& out) const {
    const Value v = name->eval(ex);
    std::shared_ptr<const Template> t;
    std::vector<std::string> names;
    if (v.is_data() && v.json().is_array()) {
        // Entries that are not strings are skipped, so a list may end up with no names at all; the
        // error below then carries an empty name.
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
    // The included template gets its own chain, so its blocks do not mix with those of the
    // including one. With context, its root frame has the current frame as parent and can read
    // local variables such as those of a loop. Once an include drops the context, includes nested
    // inside it cannot regain it.
    const ChainPtr chain =
        new_chain(ex.rs, with_context ? ex.frame : nullptr, with_context && ex.chain->with_context);
    Exec ie{ex.rs, detail::Access::program(*t).get(), chain->root.get(), chain.get()};
    render_root(*detail::Access::program(*t), ie, out);
}

namespace {
// What an import with an alias yields: attributes read the names in the template's root frame, and
// printing the module gives the text its top level produced.
struct Module : Object {
    ChainPtr chain;  // its macros refer to the chain while they run
    std::string text;
    Value attr(std::string_view n) const override {
        if (Value* v = chain->root->find_local(n)) return *v;
        return Value();
    }
    std::string str() const override { return text; }
};
}  // namespace

void ImportStmt::render(Exec& ex, std::string& out) const {
    (void)out;
    auto t = load(ex, name_of(name->eval(ex)));
    const ChainPtr chain = new_chain(ex.rs, nullptr, true);
    Exec ie{ex.rs, detail::Access::program(*t).get(), chain->root.get(), chain.get()};
    std::string text;
    // The whole template is run to define its macros and variables. Its output is not written to
    // the page and is kept only for the alias form.
    render_root(*detail::Access::program(*t), ie, text);
    if (!alias.empty()) {
        auto m = std::make_shared<Module>();
        m->chain = chain;
        m->text = std::move(text);
        ex.frame->set(alias, Value(std::shared_ptr<Object>(std::move(m))));
        return;
    }
    for (const auto& [n, as] : names) {
        Value* v = chain->root->find_local(n);
        // Names are copied one at a time, so those before a missing one have already been set when
        // this fails.
        if (!v) fail("the template '" + t->name() + "' does not export '" + n + "'");
        ex.frame->set(as, *v);
    }
}

// ---- macros ----

namespace {

// A macro together with the place where it was defined. Each call gets a new frame whose parent is
// scope, so free names resolve where the macro was written, not where it is called. The params,
// body and name belong to the statement that made it.
struct Macro : Object {
    RenderState* rs;
    const Program* prog;
    ChainPtr chain;
    FramePtr scope;
    std::string_view name;
    const std::vector<Param>* params;
    const Body* body;
    bool callable() const override { return true; }
    Value call(const Args& a) const override {
        DepthGuard guard(*rs);
        const FramePtr fp = rs->new_frame(scope.get());
        Frame& f = *fp;
        // Room for the parameters plus caller, varargs and kwargs.
        f.vars.reserve(params->size() + 3);
        Exec ex{*rs, prog, fp.get(), chain.get()};
        Json varargs = Json::array();
        // Positional arguments beyond the parameters go to varargs: two parameters called with 1,
        // 2, 3 leave [3]. Objects become null there, as in kwargs, because both are built as JSON.
        for (size_t i = params->size(); i < a.pos.size(); ++i)
            varargs.push_back(a.pos[i].is_object() ? Json() : to_element(a.pos[i]));
        Json kwargs = Json::object();
        for (const auto& [k, v] : a.kw) {
            // The caller keyword is bound separately below, so it is kept out of kwargs.
            bool known = k == "caller";
            for (const auto& p : *params) known = known || p.name == k;
            if (!known) kwargs[k] = v.is_object() ? Json() : to_element(v);
        }
        // Each parameter takes its positional argument, then a keyword, then its default, and is
        // otherwise empty. Binding runs left to right in the frame that defaults are evaluated in,
        // so for parameters a and b=a, a call with 1 sets both to 1.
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
        // The autoescape setting of the macro's own template decides whether the result is markup,
        // not that of the calling template.
        return markup_or_string(std::move(out), prog->autoescape);
    }
    std::string str() const override { return "<Macro '" + std::string(name) + "'>"; }
    Value attr(std::string_view n) const override {
        if (n == "name") return Value(Json(std::string(name)));
        return Value();
    }
};

}  // namespace

namespace {
// Fills in what macros and call blocks share; name, params and body must be set by the statement
// before the first call.
std::shared_ptr<Macro> closure(Exec& ex) {
    auto m = std::make_shared<Macro>();
    m->rs = &ex.rs;
    m->prog = ex.prog;
    m->chain = ex.chain->shared_from_this();
    // The new macro holds this frame, and the frame usually comes to hold the macro, which is a
    // reference cycle. Capturing the frame registers it so that the render state can break the
    // cycle at the end.
    m->scope = ex.rs.capture(ex.frame);
    return m;
}
}  // namespace

void MacroStmt::render(Exec& ex, std::string&) const {
    auto m = closure(ex);
    m->name = name;
    m->params = &params;
    m->body = &body;
    ex.frame->set(name, Value(std::shared_ptr<Object>(std::move(m))));
}

// Turns the body into a macro and passes it to the called macro as the keyword caller. As the
// closure is taken here, the body sees the variables of the call site even though it runs inside
// the other macro.
void CallBlockStmt::render(Exec& ex, std::string& out) const {
    auto caller = closure(ex);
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
    const FramePtr f = ex.rs.new_frame(ex.frame);
    // Evaluated in the outer scope, so with a=1, b=a gives b the outer a and not 1.
    for (const auto& [n, e] : vars) f->vars.emplace_back(n, stored(e->eval(ex)));
    Exec inner{ex.rs, ex.prog, f.get(), ex.chain};
    render_body(body, inner, out);
}

// ---- scopes ----

FramePtr RenderState::new_frame(Frame* parent) {
    auto f = std::make_shared<Frame>();
    if (parent) f->parent = parent->shared_from_this();
    return f;
}

// Registers the frame and its ancestors for cleanup. The walk can stop at the first tracked frame
// because marking one also marks everything above it. The list holds weak pointers, so it does not
// extend a frame's life.
FramePtr RenderState::capture(Frame* f) {
    for (Frame* p = f; p && !p->tracked; p = p->parent.get()) {
        p->tracked = true;
        frames.push_back(p->weak_from_this());
    }
    return f->shared_from_this();
}

// Empties the captured frames that are still alive, which breaks cycles between frames and the
// macros stored in them; reference counting alone would not free these.
RenderState::~RenderState() {
    for (const auto& w : frames)
        if (const FramePtr f = w.lock()) {
            // The values are moved out first, so the frame is already empty when their destructors
            // run and possibly release other frames.
            auto vars = std::move(f->vars);
            f->vars.clear();
        }
}

// ---- entry ----

std::string render_program(const Environment& env, const Program& p, const Context* ctx,
                           const Json* data) {
    RenderState rs{env, detail::Access::state(env)};
    rs.ctx = ctx;
    rs.data = data;
    // Processors run once per render, and where two supply the same name the later one wins.
    for (const auto& proc : rs.st.processors)
        for (auto& [k, v] : proc()) rs.processed.insert_or_assign(k, std::move(v));
    const ChainPtr chain = new_chain(rs, nullptr, true);
    Exec ex{rs, &p, chain->root.get(), chain.get()};
    std::string out;
    // Reserves the size of the last successful render plus a margin to save reallocations. The
    // hint affects only speed, so relaxed ordering is enough when several threads render the same
    // program.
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
