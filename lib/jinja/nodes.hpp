/*
 * Expressions return a Value from eval, and statements append text to out in render; both receive
 * the Exec of the running render and pass it on to their children. Nodes own their children
 * through unique_ptr, so freeing a root frees its subtree. The parser fills in the fields, and
 * eval and render are const, so rendering leaves the tree's structure alone. Plain pointers
 * between nodes, or to filters and tests, are shortcuts that own nothing.
 */
#pragma once
// The compiled tree: expressions evaluate to values, statements write output.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "lib/jinja/internal.hpp"

namespace jinja {

struct NameExpr;
struct Expr {
    int line = 0;
    virtual ~Expr() = default;
    virtual Value eval(Exec& ex) const = 0;
    // Gives the node itself if it is a plain name and null otherwise, which spares callers a
    // dynamic_cast.
    virtual const NameExpr* as_name() const { return nullptr; }
};
using ExprPtr = std::unique_ptr<Expr>;

// Arguments as parsed, in source order; nothing is evaluated until eval runs.
struct CallArgs {
    std::vector<ExprPtr> pos;
    std::vector<std::pair<std::string, ExprPtr>> kw;
    Args eval(Exec& ex) const;
    bool empty() const { return pos.empty() && kw.empty(); }
};

// Evaluated arguments of one call, held in a per-thread pool so that calls do not allocate.
class ArgsLease {
  public:
    ArgsLease(const CallArgs& args, Exec& ex);
    ~ArgsLease();
    ArgsLease(const ArgsLease&) = delete;
    ArgsLease& operator=(const ArgsLease&) = delete;
    // Falls back to the shared empty set when a_ is null. The reference is good only while the
    // lease lives.
    const Args& get() const { return a_ ? *a_ : empty_; }

  private:
    static const Args empty_;
    std::unique_ptr<Args> a_;
};

struct Const : Expr {
    Value value;
    // The tree outlives every render, so data constants are handed out by reference.
    Value eval(Exec&) const override { return value.is_data() ? Value::ref(value.json()) : value; }
};
struct ListExpr : Expr {
    std::vector<ExprPtr> items;
    Value eval(Exec& ex) const override;
};
struct DictExpr : Expr {
    std::vector<std::pair<ExprPtr, ExprPtr>> items;
    Value eval(Exec& ex) const override;
};
struct NameExpr : Expr {
    std::string name;
    Value eval(Exec& ex) const override { return ex.lookup(name); }
    const NameExpr* as_name() const override { return this; }
};
struct GetattrExpr : Expr {
    ExprPtr obj;
    std::string name;
    bool maybe_method = false;  // name of some str/dict/list method
    // Mutable so that the const eval can write it, and atomic so that threads rendering the same
    // tree may do so without a data race.
    mutable std::atomic<size_t> hint{0};
    Value eval(Exec& ex) const override;
};
struct GetitemExpr : Expr {
    ExprPtr obj, key;
    Value eval(Exec& ex) const override;
};
struct SliceExpr : Expr {
    ExprPtr obj, start, stop, step;
    Value eval(Exec& ex) const override;
};
struct CallExpr : Expr {
    ExprPtr fn;
    CallArgs args;
    // Both pointers refer to nodes owned through fn, so replacing fn would leave them dangling.
    // The parser sets them once fn is in place.
    const GetattrExpr* method = nullptr;  // fn when it is `obj.name`
    const NameExpr* receiver = nullptr;   // obj of `method` when it is a plain name
    Value eval(Exec& ex) const override;
};
struct FilterExpr : Expr {
    ExprPtr value;  // null inside a filter block
    std::string name;
    // Points at the entry in the environment's filters and is not owned, so that entry must live
    // as long as the tree. TestExpr::fn does the same for tests.
    const InternalFilter* fn = nullptr;
    CallArgs args;
    Value eval(Exec& ex) const override;
    Value apply(Exec& ex, const Value& v) const;
};
struct TestExpr : Expr {
    ExprPtr value;
    std::string name;
    const InternalTest* fn = nullptr;
    CallArgs args;
    bool negated = false;
    Value eval(Exec& ex) const override;
};
struct UnaryExpr : Expr {
    char op;  // '!' not, '-', '+'
    ExprPtr operand;
    Value eval(Exec& ex) const override;
};
struct BinaryExpr : Expr {
    std::string op;  // + - * / // % **
    ExprPtr left, right;
    Value eval(Exec& ex) const override;
};
struct AndExpr : Expr {
    ExprPtr left, right;
    Value eval(Exec& ex) const override;
};
struct OrExpr : Expr {
    ExprPtr left, right;
    Value eval(Exec& ex) const override;
};
struct CompareExpr : Expr {
    ExprPtr first;
    // Holds the chain flat: `1 < x <= 9` has first 1 and rest ("<", x), ("<=", 9).
    std::vector<std::pair<std::string, ExprPtr>> rest;  // == != < > <= >= in notin
    Value eval(Exec& ex) const override;
};
struct ConcatExpr : Expr {
    std::vector<ExprPtr> parts;
    Value eval(Exec& ex) const override;
};
struct CondExpr : Expr {
    ExprPtr cond, then, otherwise;  // otherwise may be null
    Value eval(Exec& ex) const override;
};

// ---- statements ----

struct Stmt {
    int line = 0;
    virtual ~Stmt() = default;
    virtual void render(Exec& ex, std::string& out) const = 0;
};

struct DataStmt : Stmt {
    std::string text;
    void render(Exec&, std::string& out) const override { out += text; }
};
struct PrintStmt : Stmt {
    ExprPtr expr;
    void render(Exec& ex, std::string& out) const override;
};
struct IfStmt : Stmt {
    // The `if` and its `elif` parts in source order; `otherwise` stays empty without an `else`.
    std::vector<std::pair<ExprPtr, Body>> branches;
    Body otherwise;
    void render(Exec& ex, std::string& out) const override;
};
struct Target {
    std::vector<std::string> names;  // more than one: unpacking
    // Set by a comma or parentheses, so `x,` has one name and is still a tuple.
    bool tuple = false;
};
struct ForStmt : Stmt {
    Target target;
    // cond is null when the loop has no `if` part.
    ExprPtr iter, cond;
    Body body, otherwise;
    void render(Exec& ex, std::string& out) const override;
};
struct SetStmt : Stmt {
    Target target;
    std::string attr;  // set ns.attr = ...
    // Null in the block form, where body and filters are used instead. With attr set, target holds
    // just the namespace's name.
    ExprPtr value;
    Body body;  // block form
    std::vector<std::unique_ptr<FilterExpr>> filters;
    void render(Exec& ex, std::string& out) const override;
};
struct BlockStmt : Stmt {
    std::string name;
    bool scoped = false;
    Body body;
    void render(Exec& ex, std::string& out) const override;
};
struct ExtendsStmt : Stmt {
    ExprPtr parent;
    void render(Exec& ex, std::string& out) const override;
};
struct IncludeStmt : Stmt {
    ExprPtr name;
    bool ignore_missing = false, with_context = true;
    void render(Exec& ex, std::string& out) const override;
};
struct ImportStmt : Stmt {
    ExprPtr name;
    std::string alias;                                       // import ... as alias
    std::vector<std::pair<std::string, std::string>> names;  // from ... import a as b
    void render(Exec& ex, std::string& out) const override;
};
struct Param {
    std::string name;
    // Null for a required parameter; the parser makes sure none of those follows one with a
    // default.
    ExprPtr def;
};
struct MacroStmt : Stmt {
    std::string name;
    std::vector<Param> params;
    Body body;
    bool uses_caller = false;
    void render(Exec& ex, std::string& out) const override;
};
struct CallBlockStmt : Stmt {
    std::unique_ptr<CallExpr> call;
    // The parameters written straight after `call`, not the arguments passed to the called macro.
    std::vector<Param> params;
    Body body;
    void render(Exec& ex, std::string& out) const override;
};
struct FilterBlockStmt : Stmt {
    std::vector<std::unique_ptr<FilterExpr>> filters;
    Body body;
    void render(Exec& ex, std::string& out) const override;
};
struct WithStmt : Stmt {
    std::vector<std::pair<std::string, ExprPtr>> vars;
    Body body;
    void render(Exec& ex, std::string& out) const override;
};

void render_body(const Body& body, Exec& ex, std::string& out);

}  // namespace jinja
