// Recursive-descent parser: tokens -> tree, with Jinja's operator precedence.
#include <initializer_list>

#include "lib/jinja/lexer.hpp"
#include "lib/jinja/nodes.hpp"

namespace jinja {

namespace {

// Holds the position in the token list and the program being filled. Each parse function starts at
// the first token of its construct and leaves i just past the last one. The list ends with an End
// token, and i is advanced directly only after a check that the current token is something else,
// so cur() stays in range. Errors are thrown, and unique_ptr frees the partial tree on the way
// out.
struct Parser {
    const Environment::State& env;
    std::vector<Token> toks;
    size_t i = 0;
    Program& prog;
    int nesting = 0;  // open statements and sub-expressions
    int non_top = 0;  // open statements other than `if` (where extends is not allowed)

    // Deeply nested source would exhaust the stack of the parser and later of the renderer.
    static constexpr int kMaxNesting = 300;
    // Taken in parse_statement, parse_not, parse_unary and parse_primary, the places where
    // recursion passes through. One pair of parentheses goes through the last three and so costs
    // 3: in a print tag outside any statement, 99 pairs around a number reach exactly 300 and a
    // 100th pair fails.
    struct Nest {
        Parser& p;
        explicit Nest(Parser& q) : p(q) {
            if (++p.nesting > kMaxNesting) p.error("template nested too deeply");
        }
        ~Nest() { --p.nesting; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
    };
    // Restores the count on every way out, including when an error is thrown.
    struct Counter {
        int& n;
        explicit Counter(int& c) : n(c) { ++n; }
        ~Counter() { --n; }
        Counter(const Counter&) = delete;
        Counter& operator=(const Counter&) = delete;
    };

    const Token& cur() const { return toks[i]; }
    // Clamped to the last token, so looking ahead near the end sees End instead of running off the
    // list.
    const Token& peek(size_t k = 1) const { return toks[std::min(i + k, toks.size() - 1)]; }
    // Stays on the last token instead of moving past it. It returns a copy, so callers can keep
    // the token while parsing on.
    Token next() { return toks[i < toks.size() - 1 ? i++ : i]; }

    // Without a line, the error is placed at the current token. Callers pass the opening line
    // where the fault lies with a tag as a whole.
    [[noreturn]] void error(const std::string& msg, int line = -1) const {
        throw TemplateSyntaxError(msg, prog.name, line < 0 ? cur().line : line);
    }

    static std::string describe(const Token& t) {
        switch (t.type) {
            case Tok::Data:
                return "template data";
            case Tok::VarBegin:
                return "'{{'";
            case Tok::VarEnd:
                return "end of print statement";
            case Tok::BlockBegin:
                return "'{%'";
            case Tok::BlockEnd:
                return "end of statement block";
            case Tok::Name:
                return "'" + t.text + "'";
            case Tok::String:
                return "string";
            case Tok::Int:
            case Tok::Float:
                return "number";
            case Tok::Op:
                return "'" + t.text + "'";
            case Tok::End:
                return "end of template";
        }
        return "token";
    }

    bool is_op(const char* op) const { return cur().type == Tok::Op && cur().text == op; }
    bool is_name(const char* n) const { return cur().type == Tok::Name && cur().text == n; }
    bool skip_op(const char* op) {
        if (!is_op(op)) return false;
        ++i;
        return true;
    }
    bool skip_name(const char* n) {
        if (!is_name(n)) return false;
        ++i;
        return true;
    }
    void expect_op(const char* op) {
        if (!skip_op(op)) error(std::string("expected '") + op + "', got " + describe(cur()));
    }
    std::string expect_name(const char* what = "a name") {
        if (cur().type != Tok::Name)
            error(std::string("expected ") + what + ", got " + describe(cur()));
        return next().text;
    }
    void expect_block_end() {
        if (cur().type != Tok::BlockEnd)
            error("expected end of statement block, got " + describe(cur()));
        ++i;
    }

    template <class T>
    std::unique_ptr<T> node(int line) {
        auto p = std::make_unique<T>();
        p->line = line;
        return p;
    }

    // ---- template structure ----

    // Parses until `{% <one of ends>`; consumes the tag name and reports which one.
    Body parse_body(std::initializer_list<const char*> ends, std::string* which, int open_line,
                    const char* opener) {
        // Only the name of the closing tag is consumed here. The caller must deal with what
        // follows it, because `elif` carries a condition and `endblock` may carry a name. With no
        // ends given, as for the whole template, the body runs up to the End token.
        Body body;
        while (true) {
            // The reference stays good while i moves on, because the token list is not changed
            // during parsing.
            const Token& t = cur();
            if (t.type == Tok::End) {
                if (ends.size() == 0) return body;
                std::string exp;
                for (const char* e : ends)
                    exp += (exp.empty() ? "'" : " or '") + std::string(e) + "'";
                error(std::string("unexpected end of template: '") + opener + "' opened on line " +
                      std::to_string(open_line) + " was never closed, expected " + exp);
            }
            if (t.type == Tok::Data) {
                auto d = node<DataStmt>(t.line);
                d->text = t.text;
                body.push_back(std::move(d));
                ++i;
            } else if (t.type == Tok::VarBegin) {
                ++i;
                auto p = node<PrintStmt>(t.line);
                p->expr = parse_tuple();
                if (cur().type != Tok::VarEnd)
                    error("expected end of print statement, got " + describe(cur()));
                ++i;
                body.push_back(std::move(p));
            } else if (t.type == Tok::BlockBegin) {
                ++i;
                if (cur().type != Tok::Name) error("expected a tag name, got " + describe(cur()));
                const std::string tag = cur().text;
                // Closing names are tried before parse_statement, which would reject them as tags
                // without an open block.
                for (const char* e : ends)
                    if (tag == e) {
                        ++i;
                        if (which) *which = tag;
                        return body;
                    }
                // A closing tag of the wrong kind is reported here, where the open tag is still
                // known: `endfor` inside an `if` names the `if` and its line. At the top level
                // ends is empty and parse_statement gives the error instead.
                if (ends.size() > 0 &&
                    (tag.rfind("end", 0) == 0 || tag == "else" || tag == "elif")) {
                    std::string exp;
                    for (const char* e : ends)
                        exp += (exp.empty() ? "'" : " or '") + std::string(e) + "'";
                    error("unexpected '" + tag + "', expected " + exp + " to close '" + opener +
                          "' from line " + std::to_string(open_line));
                }
                body.push_back(parse_statement());
            } else {
                error("unexpected " + describe(t));
            }
        }
    }

    StmtPtr parse_statement() {
        // The caller has already checked that the current token is the tag's name.
        const Token& t = cur();
        const std::string tag = t.text;
        const int line = t.line;
        ++i;
        const Nest nest(*this);
        // Handled before non_top is raised, so an `extends` directly inside a top-level `if` is
        // allowed. Inside a `for` the count is already 1, and an `if` in between does not reset
        // it.
        if (tag == "if") return parse_if(line);
        if (tag == "extends" && non_top > 0)
            error("cannot use extend from a non top-level scope", line);
        // Raised after the test for `extends`; if it came earlier, an `extends` would count itself
        // and always be refused.
        const Counter inner(non_top);
        if (tag == "for") return parse_for(line);
        if (tag == "set") return parse_set(line);
        if (tag == "block") return parse_block(line);
        if (tag == "extends") {
            auto s = node<ExtendsStmt>(line);
            s->parent = parse_expression();
            expect_block_end();
            // Set when the tag is parsed, so an `extends` inside an `if` sets it whether or not
            // that branch is ever taken.
            prog.has_extends = true;
            return s;
        }
        if (tag == "include") return parse_include(line);
        if (tag == "import") return parse_import(line);
        if (tag == "from") return parse_from(line);
        if (tag == "macro") return parse_macro(line);
        if (tag == "call") return parse_call_block(line);
        if (tag == "filter") return parse_filter_block(line);
        if (tag == "with") return parse_with(line);
        if (tag.rfind("end", 0) == 0 || tag == "else" || tag == "elif")
            error("unexpected '" + tag + "' without an open block", line);
        error("unknown tag '" + tag + "'", line);
    }

    StmtPtr parse_if(int line) {
        auto s = node<IfStmt>(line);
        ExprPtr cond = parse_expression();
        expect_block_end();
        // cond always belongs to the branch about to be read. It is moved into the list together
        // with its body, and `elif` then puts a new one in its place. With `if a`, `elif b` and
        // `else`, branches ends up with two entries and the third body goes to otherwise.
        while (true) {
            std::string which;
            Body b = parse_body({"elif", "else", "endif"}, &which, line, "if");
            s->branches.emplace_back(std::move(cond), std::move(b));
            if (which == "elif") {
                cond = parse_expression();
                expect_block_end();
                continue;
            }
            if (which == "else") {
                expect_block_end();
                // After `else` only `endif` is accepted, so a later `elif` is an error. Both ways
                // out then share the check below for the end of the closing tag.
                s->otherwise = parse_body({"endif"}, nullptr, line, "if");
            }
            expect_block_end();
            return s;
        }
    }

    std::string target_name() {
        if (cur().type == Tok::Name) {
            // parse_primary turns these names into constants, so a variable called one of them
            // could be set but never read.
            static constexpr const char* kConstants[] = {"true", "false", "none",
                                                         "True", "False", "None"};
            for (const char* c : kConstants)
                if (cur().text == c) error("can't assign to '" + cur().text + "'");
        }
        return expect_name("a variable name");
    }

    Target parse_target() {
        Target t;
        const bool paren = skip_op("(");
        t.names.push_back(target_name());
        while (skip_op(",")) {
            t.tuple = true;
            // Allows a comma with no name after it: `set x, = v` has the single name x and
            // unpacks.
            if (cur().type != Tok::Name) break;
            t.names.push_back(target_name());
        }
        if (paren) {
            t.tuple = true;
            expect_op(")");
        }
        return t;
    }

    StmtPtr parse_for(int line) {
        auto s = node<ForStmt>(line);
        s->target = parse_target();
        // `loop` is kept for the loop's own variable, so it can't be a target, not even as one of
        // several names.
        for (const auto& n : s->target.names)
            if (n == "loop")
                error("can't assign to special loop variable in for-loop target", line);
        if (!skip_name("in")) error("expected 'in' in for loop, got " + describe(cur()));
        // Parsed without conditional expressions. In `for x in items if x.ok` the `if` would
        // otherwise be taken as the start of `items if x.ok`, and the loop's own condition would
        // be lost.
        s->iter = parse_tuple(false);
        if (skip_name("if")) s->cond = parse_expression();
        if (skip_name("recursive")) error("recursive loops are not supported");
        expect_block_end();
        std::string which;
        s->body = parse_body({"else", "endfor"}, &which, line, "for");
        if (which == "else") {
            expect_block_end();
            s->otherwise = parse_body({"endfor"}, nullptr, line, "for");
        }
        expect_block_end();
        return s;
    }

    StmtPtr parse_set(int line) {
        auto s = node<SetStmt>(line);
        // Two tokens of lookahead tell `ns.attr` from a plain target before anything is consumed.
        if (cur().type == Tok::Name && peek().type == Tok::Op && peek().text == ".") {
            s->target.names.push_back(next().text);
            ++i;
            s->attr = expect_name("an attribute name");
        } else {
            s->target = parse_target();
        }
        // The "=" decides the form: with it the value is an expression, without it the text up to
        // `endset` is the value, passed through the filters given.
        if (skip_op("=")) {
            s->value = parse_tuple();
            expect_block_end();
            return s;
        }
        // The block form yields a single value, so there is nothing to unpack into several names.
        if (s->target.tuple) error("expected '=' after the names of a set statement");
        while (skip_op("|")) s->filters.push_back(parse_filter(nullptr));
        expect_block_end();
        s->body = parse_body({"endset"}, nullptr, line, "set");
        expect_block_end();
        return s;
    }

    StmtPtr parse_block(int line) {
        auto s = node<BlockStmt>(line);
        s->name = expect_name("a block name");
        if (skip_name("scoped")) s->scoped = true;
        skip_name("required");
        expect_block_end();
        s->body = parse_body({"endblock"}, nullptr, line, "block");
        // The name after `endblock` is optional, but must match if given.
        if (cur().type == Tok::Name) {
            if (cur().text != s->name)
                error("'endblock " + cur().text + "' closes block '" + s->name + "'");
            ++i;
        }
        expect_block_end();
        // Checked after the body, so a nested block is registered before the one around it. If
        // both have the same name, the outer one is reported.
        if (prog.blocks.count(s->name)) error("block '" + s->name + "' defined twice", line);
        // A plain pointer: the node is owned by the body it is put into, and moving the unique_ptr
        // there does not change its address.
        prog.blocks[s->name] = s.get();
        return s;
    }

    // Returns def if neither word is present. Once `with` or `without` has been read, `context`
    // must follow.
    bool parse_context_modifier(bool def) {
        if (is_name("with") || is_name("without")) {
            const bool with = next().text == "with";
            if (!skip_name("context")) error("expected 'context', got " + describe(cur()));
            return with;
        }
        return def;
    }

    StmtPtr parse_include(int line) {
        auto s = node<IncludeStmt>(line);
        s->name = parse_expression();
        // Both words are checked before either is consumed, so a lone `ignore` ends up as an error
        // at the end of the tag.
        if (is_name("ignore") && peek().type == Tok::Name && peek().text == "missing") {
            i += 2;
            s->ignore_missing = true;
        }
        s->with_context = parse_context_modifier(true);
        expect_block_end();
        return s;
    }

    StmtPtr parse_import(int line) {
        auto s = node<ImportStmt>(line);
        s->name = parse_expression();
        if (!skip_name("as")) error("expected 'as' in import, got " + describe(cur()));
        s->alias = expect_name();
        parse_context_modifier(false);
        expect_block_end();
        return s;
    }

    StmtPtr parse_from(int line) {
        auto s = node<ImportStmt>(line);
        s->name = parse_expression();
        if (!skip_name("import")) error("expected 'import', got " + describe(cur()));
        while (true) {
            // Tested at the start of each round, so `import a, with context` may have a comma
            // before `with`. It also means that neither word can be an imported name.
            if (is_name("with") || is_name("without")) break;
            std::string n = expect_name("a name to import");
            // Without `as` the name is kept as its own alias: `import a as b, c` gives ("a", "b")
            // and ("c", "c").
            std::string as = n;
            if (skip_name("as")) as = expect_name();
            s->names.emplace_back(n, as);
            if (!skip_op(",")) break;
        }
        parse_context_modifier(false);
        expect_block_end();
        return s;
    }

    std::vector<Param> parse_params() {
        std::vector<Param> ps;
        expect_op("(");
        while (!is_op(")")) {
            // A comma is required between parameters, and the test after it lets a last comma
            // stand before the ")".
            if (!ps.empty()) expect_op(",");
            if (is_op(")")) break;
            Param p;
            p.name = target_name();
            if (skip_op("="))
                p.def = parse_expression();
            else if (!ps.empty() && ps.back().def)
                error("non-default argument follows default argument");
            ps.push_back(std::move(p));
        }
        ++i;
        return ps;
    }

    StmtPtr parse_macro(int line) {
        auto s = node<MacroStmt>(line);
        s->name = expect_name("a macro name");
        s->params = parse_params();
        expect_block_end();
        s->body = parse_body({"endmacro"}, nullptr, line, "macro");
        if (cur().type == Tok::Name) ++i;
        expect_block_end();
        return s;
    }

    StmtPtr parse_call_block(int line) {
        auto s = node<CallBlockStmt>(line);
        // Parentheses straight after `call` hold the block's own parameters, as in `call(x) f(1)`.
        // The expression that follows is the call itself.
        if (is_op("(")) s->params = parse_params();
        ExprPtr e = parse_expression();
        // The outermost node has to be a call: `f()|upper` parses to a filter and is refused.
        auto* call = dynamic_cast<CallExpr*>(e.get());
        if (!call) error("expected a call after 'call'", line);
        // Ownership moves over only after the check, so on an error e still frees the node.
        // Nothing between release and reset can throw.
        e.release();
        s->call.reset(call);
        expect_block_end();
        s->body = parse_body({"endcall"}, nullptr, line, "call");
        expect_block_end();
        return s;
    }

    StmtPtr parse_filter_block(int line) {
        auto s = node<FilterBlockStmt>(line);
        // The filter gets no value here, as its input is the rendered body.
        s->filters.push_back(parse_filter(nullptr));
        while (skip_op("|")) s->filters.push_back(parse_filter(nullptr));
        expect_block_end();
        s->body = parse_body({"endfilter"}, nullptr, line, "filter");
        expect_block_end();
        return s;
    }

    StmtPtr parse_with(int line) {
        auto s = node<WithStmt>(line);
        // Variables keep their source order. A `with` without any is accepted, while a comma must
        // be followed by another assignment.
        while (cur().type != Tok::BlockEnd) {
            if (!s->vars.empty()) expect_op(",");
            std::string n = expect_name();
            expect_op("=");
            s->vars.emplace_back(n, parse_expression());
        }
        expect_block_end();
        s->body = parse_body({"endwith"}, nullptr, line, "with");
        expect_block_end();
        return s;
    }

    // ---- expressions ----

    ExprPtr parse_tuple(bool with_condexpr = true) {
        const int line = cur().line;
        ExprPtr first = with_condexpr ? parse_expression() : parse_or();
        // Without a comma the expression is returned as it is; with one, a list is built, so `1,`
        // becomes a list of one item.
        if (!is_op(",")) return first;
        auto l = node<ListExpr>(line);
        l->items.push_back(std::move(first));
        while (skip_op(",")) {
            // Lets a trailing comma stand before a closing token. `if` ends the list too, which
            // leaves a loop's condition to parse_for.
            if (cur().type == Tok::VarEnd || cur().type == Tok::BlockEnd || is_op(")") ||
                is_name("if"))
                break;
            l->items.push_back(with_condexpr ? parse_expression() : parse_or());
        }
        return l;
    }

    ExprPtr parse_expression() {
        ExprPtr e = parse_or();
        // The condition is read with parse_or so that it stops before `else`. The else part is a
        // full expression, so `a if x else b if y else c` groups as `a if x else (b if y else c)`.
        // Without `else`, otherwise stays null.
        while (is_name("if")) {
            const int line = cur().line;
            ++i;
            auto c = node<CondExpr>(line);
            c->then = std::move(e);
            c->cond = parse_or();
            if (skip_name("else")) c->otherwise = parse_expression();
            e = std::move(c);
        }
        return e;
    }

    ExprPtr parse_or() {
        ExprPtr l = parse_and();
        // The loop builds the tree to the left: `a or b or c` becomes `(a or b) or c`. Operands
        // come from parse_and, so `and` binds tighter.
        while (is_name("or")) {
            auto n = node<OrExpr>(next().line);
            n->left = std::move(l);
            n->right = parse_and();
            l = std::move(n);
        }
        return l;
    }

    ExprPtr parse_and() {
        ExprPtr l = parse_not();
        while (is_name("and")) {
            auto n = node<AndExpr>(next().line);
            n->left = std::move(l);
            n->right = parse_not();
            l = std::move(n);
        }
        return l;
    }

    ExprPtr parse_not() {
        // Counted because a row of `not` words recurses here without passing through parentheses.
        const Nest nest(*this);
        if (is_name("not")) {
            auto n = node<UnaryExpr>(next().line);
            n->op = '!';
            // `not` takes a whole comparison as its operand, so `not a == b` means `not (a == b)`.
            n->operand = parse_not();
            return n;
        }
        return parse_compare();
    }

    ExprPtr parse_compare() {
        const int line = cur().line;
        ExprPtr first = parse_math1();
        std::unique_ptr<CompareExpr> c;
        while (true) {
            std::string op;
            if (cur().type == Tok::Op &&
                (cur().text == "==" || cur().text == "!=" || cur().text == "<" ||
                 cur().text == ">" || cur().text == "<=" || cur().text == ">=")) {
                op = next().text;
            } else if (is_name("in")) {
                ++i;
                op = "in";
            } else if (is_name("not") && peek().type == Tok::Name && peek().text == "in") {
                i += 2;
                op = "notin";
            } else {
                break;
            }
            // The node is made at the first operator, so an expression without a comparison passes
            // through unwrapped. Further operators extend the same chain.
            if (!c) {
                c = node<CompareExpr>(line);
                c->first = std::move(first);
            }
            c->rest.emplace_back(op, parse_math1());
        }
        if (c) return c;
        return first;
    }

    ExprPtr binary(const std::string& op, ExprPtr l, ExprPtr r, int line) {
        auto n = node<BinaryExpr>(line);
        n->op = op;
        n->left = std::move(l);
        n->right = std::move(r);
        return n;
    }

    ExprPtr parse_math1() {
        ExprPtr l = parse_concat();
        while (is_op("+") || is_op("-")) {
            const Token t = next();
            // The result becomes the left operand of the next round, so `1 - 2 - 3` groups as `(1
            // - 2) - 3`.
            l = binary(t.text, std::move(l), parse_concat(), t.line);
        }
        return l;
    }

    ExprPtr parse_concat() {
        const int line = cur().line;
        // "~" sits between the two arithmetic levels: `a ~ b * c` multiplies first, while `a + b ~
        // c` joins b and c first. A run of "~" becomes one node with all the parts.
        ExprPtr l = parse_math2();
        if (!is_op("~")) return l;
        auto c = node<ConcatExpr>(line);
        c->parts.push_back(std::move(l));
        while (skip_op("~")) c->parts.push_back(parse_math2());
        return c;
    }

    ExprPtr parse_math2() {
        ExprPtr l = parse_pow();
        while (is_op("*") || is_op("/") || is_op("//") || is_op("%")) {
            const Token t = next();
            l = binary(t.text, std::move(l), parse_pow(), t.line);
        }
        return l;
    }

    ExprPtr parse_pow() {
        ExprPtr l = parse_unary();
        // Chains group to the left, unlike in Python: `2 ** 3 ** 2` is `(2 ** 3) ** 2`. Signs are
        // taken by parse_unary first, so `-2 ** 2` is `(-2) ** 2`.
        while (is_op("**")) {
            const Token t = next();
            l = binary("**", std::move(l), parse_unary(), t.line);
        }
        return l;
    }

    ExprPtr parse_unary(bool with_filter = true) {
        const Nest nest(*this);
        ExprPtr n;
        if (is_op("-") || is_op("+")) {
            const Token t = next();
            auto u = node<UnaryExpr>(t.line);
            u->op = t.text[0];
            // The operand is read without filters, so they apply to the signed value: `-1|abs`
            // filters -1 and does not negate the result of abs. Attributes and subscripts still
            // bind to the operand, as in `-(x.y)`.
            u->operand = parse_unary(false);
            n = std::move(u);
        } else {
            n = parse_primary();
        }
        n = parse_postfix(std::move(n));
        if (with_filter) n = parse_filter_expr(std::move(n));
        return n;
    }

    ExprPtr parse_primary() {
        const Nest nest(*this);
        const Token& t = cur();
        const int line = t.line;
        if (t.type == Tok::Name) {
            const std::string n = next().text;
            auto c = node<Const>(line);
            if (n == "true" || n == "True") {
                c->value = Value(true);
            } else if (n == "false" || n == "False") {
                c->value = Value(false);
            } else if (n == "none" || n == "None") {
                c->value = Value(nullptr);
            } else {
                auto e = node<NameExpr>(line);
                e->name = n;
                return e;
            }
            return c;
        }
        if (t.type == Tok::String) {
            std::string s = next().text;
            while (cur().type == Tok::String) s += next().text;
            auto c = node<Const>(line);
            c->value = make_shared_value(Json(std::move(s)));
            return c;
        }
        if (t.type == Tok::Int || t.type == Tok::Float) {
            const Token k = next();
            auto c = node<Const>(line);
            c->value = k.type == Tok::Int ? Value(Json(k.ival)) : Value(Json(k.fval));
            return c;
        }
        if (is_op("(")) {
            ++i;
            // "()" is an empty list. Parentheses group unless there is a comma: `(a)` is just a,
            // `(a,)` a list of one.
            if (skip_op(")")) return node<ListExpr>(line);
            ExprPtr e = parse_expression();
            if (is_op(",")) {
                auto l = node<ListExpr>(line);
                l->items.push_back(std::move(e));
                while (skip_op(",")) {
                    if (is_op(")")) break;
                    l->items.push_back(parse_expression());
                }
                e = std::move(l);
            }
            expect_op(")");
            return e;
        }
        if (is_op("[")) {
            ++i;
            auto l = node<ListExpr>(line);
            while (!is_op("]")) {
                // A comma is required between items, and the test after it permits one before the
                // closing bracket. Dict literals below work the same way.
                if (!l->items.empty()) expect_op(",");
                if (is_op("]")) break;
                l->items.push_back(parse_expression());
            }
            ++i;
            return l;
        }
        if (is_op("{")) {
            ++i;
            auto d = node<DictExpr>(line);
            while (!is_op("}")) {
                if (!d->items.empty()) expect_op(",");
                if (is_op("}")) break;
                ExprPtr k = parse_expression();
                expect_op(":");
                d->items.emplace_back(std::move(k), parse_expression());
            }
            ++i;
            return d;
        }
        error("unexpected " + describe(t) + ", expected an expression");
    }

    ExprPtr parse_postfix(ExprPtr n) {
        // Each step wraps what has been read so far, so `a.b[0](x)` nests from left to right, with
        // the call outermost.
        while (true) {
            const int line = cur().line;
            if (is_op(".")) {
                ++i;
                // A number after the dot is an index: `x.0` builds the same kind of node as
                // `x[0]`.
                if (cur().type == Tok::Int) {
                    auto g = node<GetitemExpr>(line);
                    g->obj = std::move(n);
                    auto c = node<Const>(line);
                    c->value = Value(Json(next().ival));
                    g->key = std::move(c);
                    n = std::move(g);
                } else {
                    auto g = node<GetattrExpr>(line);
                    g->obj = std::move(n);
                    g->name = expect_name("an attribute name");
                    // Settled once while parsing, so the method tables need not be searched for
                    // this at each evaluation.
                    g->maybe_method = is_method_name(g->name);
                    n = std::move(g);
                }
            } else if (is_op("[")) {
                ++i;
                n = parse_subscript(std::move(n), line);
            } else if (is_op("(")) {
                n = parse_call(std::move(n));
            } else {
                return n;
            }
        }
    }

    ExprPtr parse_subscript(ExprPtr obj, int line) {
        ExprPtr parts[3];
        int idx = 0;
        bool slice = false;
        // A colon moves on to the next of start, stop and step, and slots without an expression
        // stay null. `[1:5]` fills the first two, and `[::2]` only the third. A third colon is
        // refused before it could index past the array.
        while (!is_op("]")) {
            if (is_op(":")) {
                ++i;
                slice = true;
                if (++idx > 2) error("bad slice");
                continue;
            }
            // A filled slot means that two expressions stand side by side without a colon.
            if (parts[idx]) error("expected ']' or ':', got " + describe(cur()));
            parts[idx] = parse_expression();
        }
        ++i;
        if (!slice) {
            if (!parts[0]) error("empty subscript", line);
            auto g = node<GetitemExpr>(line);
            g->obj = std::move(obj);
            g->key = std::move(parts[0]);
            return g;
        }
        auto s = node<SliceExpr>(line);
        s->obj = std::move(obj);
        s->start = std::move(parts[0]);
        s->stop = std::move(parts[1]);
        s->step = std::move(parts[2]);
        return s;
    }

    void parse_args(CallArgs& a) {
        expect_op("(");
        while (!is_op(")")) {
            if (!a.pos.empty() || !a.kw.empty()) expect_op(",");
            if (is_op(")")) break;
            // A name counts as a keyword only if "=" is the next token; a name that starts an
            // ordinary expression falls through to the other branch.
            if (cur().type == Tok::Name && peek().type == Tok::Op && peek().text == "=") {
                std::string k = next().text;
                ++i;
                a.kw.emplace_back(std::move(k), parse_expression());
            } else {
                if (!a.kw.empty()) error("positional argument after keyword argument");
                a.pos.push_back(parse_expression());
            }
        }
        ++i;
    }

    ExprPtr parse_call(ExprPtr fn) {
        auto c = node<CallExpr>(cur().line);
        c->fn = std::move(fn);
        // Taken after fn has been moved into the node. `items.append(1)` sets method and, since
        // `items` is a plain name, receiver; in `a.b.append(1)` the object is itself an attribute,
        // so receiver stays null.
        c->method = dynamic_cast<const GetattrExpr*>(c->fn.get());
        if (c->method) c->receiver = dynamic_cast<const NameExpr*>(c->method->obj.get());
        parse_args(c->args);
        return c;
    }

    std::unique_ptr<FilterExpr> parse_filter(ExprPtr value) {
        auto f = node<FilterExpr>(cur().line);
        f->value = std::move(value);
        f->name = expect_name("a filter name");
        // Filter names may contain dots, and the parts are joined into one key for the lookup.
        while (is_op(".") && peek().type == Tok::Name) {
            ++i;
            f->name += "." + next().text;
        }
        // Looked up while parsing, so an unknown filter fails when the template is compiled, even
        // in a branch that would never run.
        const auto it = env.filters.find(f->name);
        if (it == env.filters.end()) error("no filter named '" + f->name + "'", f->line);
        f->fn = &it->second;
        if (is_op("(")) parse_args(f->args);
        return f;
    }

    ExprPtr parse_filter_expr(ExprPtr n) {
        while (true) {
            if (skip_op("|")) {
                n = parse_filter(std::move(n));
            } else if (is_name("is")) {
                const int line = next().line;
                auto t = node<TestExpr>(line);
                t->value = std::move(n);
                // `is not` negates the test and is separate from the `not` operator.
                t->negated = skip_name("not");
                t->name = expect_name("a test name");
                const auto it = env.tests.find(t->name);
                if (it == env.tests.end()) error("no test named '" + t->name + "'", line);
                t->fn = &it->second;
                if (is_op("(")) {
                    parse_args(t->args);
                } else if ((cur().type == Tok::Name || cur().type == Tok::String ||
                            cur().type == Tok::Int || cur().type == Tok::Float || is_op("[") ||
                            is_op("{")) &&
                           !is_name("else") && !is_name("or") && !is_name("and") &&
                           !is_name("if")) {
                    if (is_name("is")) error("you cannot chain multiple tests with 'is'");
                    // Only a primary with its postfixes is read, so a following operator or filter
                    // applies to the outcome of the test, not to its argument.
                    t->args.pos.push_back(parse_postfix(parse_primary()));
                }
                n = std::move(t);
            } else if (is_op("(")) {
                n = parse_call(std::move(n));
            } else {
                return n;
            }
        }
    }
};

}  // namespace

std::shared_ptr<const Program> compile(const Environment& env, const std::string& source,
                                       const std::string& name, const std::string& filename) {
    auto prog = std::make_shared<Program>();
    prog->name = name;
    prog->filename = filename;
    const auto& st = detail::Access::state(env);
    // Decided once from the template's name and stored with the program. Without a callback
    // autoescape is off.
    prog->autoescape = st.autoescape && st.autoescape(name);
    // The initializers follow the order of Parser's fields, and the nesting counters keep their
    // defaults. The program's name has to be set before this, because error() reads it.
    Parser p{st, tokenize(source, name), 0, *prog};
    // With no closing tags given, parsing runs to the end of the source. Blocks and has_extends
    // are filled in along the way, and the caller then receives the program as const.
    prog->body = p.parse_body({}, nullptr, 1, "");
    return prog;
}

}  // namespace jinja
