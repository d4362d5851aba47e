/*
 * Turns rule patterns into a tree of segments, looks request paths up in it and writes URLs from
 * the same parsed rules. add() parses a pattern, stores the Rule in rules_ and hangs a pointer to
 * it in the tree and in by_endpoint_. match() splits the path the same way and walks the tree
 * depth first, with one argument list that grows on the way down and shrinks on the way back.
 * build() does not touch the tree: it goes through the endpoint's rules and fills in their
 * segments. Both directions share parse_int, so they agree on what an integer is.
 */
#include "lib/web/rules.hpp"

#include <algorithm>
#include <map>

namespace web {

namespace {

// The views point into the caller's text, which must outlive them. "/" gives no segments, while
// "/a/" gives "a" and "", so a trailing slash makes a different path.
std::vector<std::string_view> split_path(std::string_view path) {
    std::vector<std::string_view> out;
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path.empty()) return out;
    while (true) {
        const size_t slash = path.find('/');
        out.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return out;
}

// Cuts one segment into alternating text and variables: "<int:bid>.pdf" becomes the Int variable
// "bid" and the text ".pdf".
Segment parse_segment(std::string_view s) {
    Segment seg;
    while (!s.empty()) {
        const size_t open = s.find('<');
        if (open != 0) {
            seg.pieces.push_back({false, std::string(s.substr(0, open)), Converter::String});
            if (open == std::string_view::npos) break;
            s.remove_prefix(open);
        }
        const size_t close = s.find('>');
        if (close == std::string_view::npos) throw std::invalid_argument("unclosed variable");
        std::string_view inner = s.substr(1, close - 1);
        Converter conv = Converter::String;
        if (const size_t colon = inner.find(':'); colon != std::string_view::npos) {
            const std::string_view name = inner.substr(0, colon);
            if (name == "int")
                conv = Converter::Int;
            else if (name == "path")
                conv = Converter::Path;
            else if (name != "string")
                throw std::invalid_argument("unknown converter");
            inner.remove_prefix(colon + 1);
        }
        if (inner.empty()) throw std::invalid_argument("empty variable name");
        // With two neighbouring variables nothing would say where the first value ends and the
        // second begins.
        if (!seg.pieces.empty() && seg.pieces.back().variable)
            throw std::invalid_argument("two variables without text between");
        seg.pieces.push_back({true, std::string(inner), conv});
        s.remove_prefix(close + 1);
    }
    // An empty segment still gets one piece of empty text, so fixed() holds for it and other code
    // may read pieces[0] unchecked.
    if (seg.pieces.empty()) seg.pieces.push_back({false, "", Converter::String});
    return seg;
}

// Takes digits only, so a sign or a space fails; leading zeros pass. `out` is written on success
// alone.
bool parse_int(std::string_view s, int64_t& out) {
    if (s.empty()) return false;
    int64_t v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
        // Tested before multiplying, as signed overflow is undefined. With v = 922337203685477580
        // a next digit 7 still fits exactly, while 8 lowers the bound to ...579 and is refused.
        if (v > (INT64_MAX - (c - '0')) / 10) return false;  // too large: no match
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// Matches the pieces from `k` on against `s`; variables take the longest text first.
bool match_pieces(const std::vector<Piece>& pieces, size_t k, std::string_view s, ViewArgs& args) {
    // The pieces must use up the whole segment. On success the variables found stay appended to
    // args; on failure args is as long as it was on entry.
    if (k == pieces.size()) return s.empty();
    const Piece& p = pieces[k];
    if (!p.variable) {
        if (s.substr(0, p.text.size()) != p.text) return false;
        return match_pieces(pieces, k + 1, s.substr(p.text.size()), args);
    }
    // A variable takes at least one character. For "<name>.pdf" and "a.pdf.pdf" the longer tries
    // leave too little for ".pdf", until five characters give name = "a.pdf".
    for (size_t len = s.size(); len >= 1; --len) {
        const std::string_view v = s.substr(0, len);
        ViewArg a{p.text, std::string(v), false, 0};
        if (p.converter == Converter::Int) {
            if (!parse_int(v, a.number)) continue;
            a.is_int = true;
        }
        args.push_back(std::move(a));
        if (match_pieces(pieces, k + 1, s.substr(len), args)) return true;
        args.pop_back();
    }
    return false;
}

// Order among variable segments at one place: more fixed text first, then integers.
int priority(const Segment& s) {
    int literal = 0;
    bool has_int = false;
    for (const Piece& p : s.pieces) {
        if (!p.variable)
            literal += static_cast<int>(p.text.size());
        else if (p.converter == Converter::Int)
            has_int = true;
    }
    // Doubling keeps the lowest bit free, so an integer only decides between equal text lengths:
    // "<int:bid>.pdf" gets 9, "<name>.pdf" 8, "<int:id>" 1 and "<x>" 0.
    return literal * 2 + (has_int ? 1 : 0);
}

// The two sets differ only in the slash: it belongs to the value of a path variable, but in a
// one-segment value it would read as a separator.
const char SEGMENT_SAFE[] = "!$&'()*+,:;=@";
const char PATH_SAFE[] = "!$&'()*+,:;=@/";

}  // namespace

// add() compares these texts to find an existing branch. "<string:x>" and "<x>" give the same key;
// a different variable name gives a different one, so each branch keeps its own argument names.
std::string Segment::key() const {
    std::string k;
    for (const Piece& p : pieces) {
        if (!p.variable) {
            k += p.text;
        } else {
            k += '<';
            k += p.converter == Converter::Int    ? "int:"
                 : p.converter == Converter::Path ? "path:"
                                                  : "";
            k += p.text + '>';
        }
    }
    return k;
}

// Methods are compared exactly, including case.
bool Rule::allows(std::string_view method) const {
    for (const auto& m : methods) {
        if (m == method || (method == "HEAD" && m == "GET")) return true;
    }
    return false;
}

static std::vector<Segment> parse_rule_parts(std::string_view pattern) {
    if (pattern.empty() || pattern.front() != '/')
        throw std::invalid_argument("rule must start with /");
    std::vector<Segment> out;
    for (const auto part : split_path(pattern)) out.push_back(parse_segment(part));
    for (size_t i = 0; i < out.size(); ++i) {
        for (const Piece& p : out[i].pieces) {
            // The tree keeps path rules in a list of their own, which takes all the rest of a
            // path, so nothing may stand beside or after such a variable.
            if (p.variable && p.converter == Converter::Path &&
                (i + 1 != out.size() || out[i].pieces.size() != 1))
                throw std::invalid_argument("a path variable must be the whole last segment");
        }
    }
    return out;
}

// The same, with the rule named in any error: a typo in one of many rules is found at once.
std::vector<Segment> parse_rule(std::string_view pattern) {
    try {
        return parse_rule_parts(pattern);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(std::string(e.what()) + " in rule '" + std::string(pattern) +
                                    "'");
    }
}

// One place in the tree, reached by the segments consumed so far. Rule pointers belong to
// RuleMap::rules_; child nodes belong to their parent.
struct RuleMap::Node {
    std::map<std::string, std::unique_ptr<Node>, std::less<>> fixed;
    std::vector<std::pair<Segment, std::unique_ptr<Node>>> variable;
    std::vector<const Rule*> path_rules;  // rules whose remaining path is one <path:x>
    std::vector<const Rule*> rules;       // rules that end here

    // True only when a rule fits both path and method. A rule that fits just the path leaves its
    // methods in res.allowed and the search goes on; a false return leaves args at its length on
    // entry.
    bool search(const std::vector<std::string_view>& segs, size_t i, std::string_view method,
                ViewArgs& args, MatchResult& res) const {
        if (i == segs.size()) {
            for (const Rule* r : rules) {
                if (r->allows(method)) {
                    res.status = MatchResult::Found;
                    res.rule = r;
                    res.args = args;
                    return true;
                }
                res.status = MatchResult::MethodNotAllowed;
                for (const auto& m : r->methods) res.allowed.push_back(m);
            }
            return false;
        }
        const std::string_view seg = segs[i];
        // A failure below the fixed branch falls through to the variables: with "/a" for GET and
        // "/<x>" for POST, a POST to "/a" reaches the second rule.
        if (const auto it = fixed.find(seg); it != fixed.end()) {
            if (it->second->search(segs, i + 1, method, args, res)) return true;
        }
        for (const auto& [segment, child] : variable) {
            const size_t mark = args.size();
            if (match_pieces(segment.pieces, 0, seg, args) &&
                child->search(segs, i + 1, method, args, res))
                return true;
            // match_pieces may have succeeded and left its arguments before the child failed;
            // without this they would leak into the next branch.
            args.resize(mark);
        }
        if (!path_rules.empty()) {
            std::string rest;
            // Splitting dropped the slashes, so they are put back: "a", "b" becomes "a/b".
            for (size_t k = i; k < segs.size(); ++k) {
                if (k > i) rest += '/';
                rest += segs[k];
            }
            for (const Rule* r : path_rules) {
                // A path variable takes neither an empty rest nor one with a trailing slash. This
                // depends on the path alone, hence break and not continue.
                if (rest.empty() || segs.back().empty()) break;
                if (r->allows(method)) {
                    res.status = MatchResult::Found;
                    res.rule = r;
                    res.args = args;
                    // Added to the result only, so args needs no undoing here.
                    res.args.push_back({r->segments.back().pieces[0].text, rest, false, 0});
                    return true;
                }
                res.status = MatchResult::MethodNotAllowed;
                for (const auto& m : r->methods) res.allowed.push_back(m);
            }
        }
        return false;
    }
};

RuleMap::RuleMap() : root_(std::make_unique<Node>()) {}
// Defined here because destroying root_ needs the complete Node, which the header only declares.
RuleMap::~RuleMap() = default;

// Parsing and the check for repeated names come before anything is stored, so a pattern they
// reject leaves the map unchanged.
const Rule& RuleMap::add(std::string_view pattern, std::string endpoint,
                         std::vector<std::string> methods) {
    Rule rule;
    rule.pattern = std::string(pattern);
    rule.endpoint = std::move(endpoint);
    rule.methods = methods.empty() ? std::vector<std::string>{"GET"} : std::move(methods);
    rule.segments = parse_rule(pattern);
    for (const Segment& s : rule.segments) {
        for (const Piece& p : s.pieces) {
            if (!p.variable) continue;
            if (std::find(rule.variables.begin(), rule.variables.end(), p.text) !=
                rule.variables.end())
                throw std::invalid_argument("variable '" + p.text + "' used twice in rule '" +
                                            std::string(pattern) + "'");
            rule.variables.push_back(p.text);
        }
    }
    // A deque does not move its elements on push_back, so the pointers kept below and the returned
    // reference stay valid as more rules are added.
    rules_.push_back(std::move(rule));
    const Rule* r = &rules_.back();
    std::vector<const Rule*>& same = by_endpoint_[r->endpoint];
    // upper_bound places the new rule after those with equally many variables: with counts 2, 1, 1
    // a new 2 goes to index 1 and a new 1 to the end.
    same.insert(std::upper_bound(same.begin(), same.end(), r,
                                 [](const Rule* a, const Rule* b) {
                                     return a->variables.size() > b->variables.size();
                                 }),
                r);

    Node* n = root_.get();
    for (const Segment& s : r->segments) {
        if (s.fixed()) {
            auto& child = n->fixed[s.pieces[0].text];
            if (!child) child = std::make_unique<Node>();
            n = child.get();
        } else if (s.pieces[0].converter == Converter::Path) {
            // The rule hangs at the node before its path segment; being the last segment, it needs
            // no child.
            n->path_rules.push_back(r);
            return *r;
        } else {
            const std::string key = s.key();
            auto it = std::find_if(n->variable.begin(), n->variable.end(),
                                   [&](const auto& v) { return v.first.key() == key; });
            if (it == n->variable.end()) {
                const int prio = priority(s);
                // Inserting before the first lower priority keeps the list sorted, with ties in
                // order of adding; search() relies on that order.
                auto pos = std::find_if(n->variable.begin(), n->variable.end(),
                                        [&](const auto& v) { return priority(v.first) < prio; });
                it = n->variable.insert(pos, {s, std::make_unique<Node>()});
            }
            n = it->second.get();
        }
    }
    // Several rules may end at one node, for instance one per method; the first added that allows
    // the method wins.
    n->rules.push_back(r);
    return *r;
}

// The result holds copies of the argument texts, but its rule points into this map. `allowed` has
// a meaning only with MethodNotAllowed, since a search that finds a rule later keeps what it
// gathered before.
MatchResult RuleMap::match(std::string_view path, std::string_view method) const {
    MatchResult res;
    ViewArgs args;
    const auto segs = split_path(path);
    if (path.empty() || path.front() != '/') return res;
    if (!root_->search(segs, 0, method, args, res) && res.status == MatchResult::MethodNotAllowed) {
        std::sort(res.allowed.begin(), res.allowed.end());
        // unique drops only neighbouring duplicates, hence the sort first. GET, POST, GET ends as
        // GET, HEAD, POST.
        res.allowed.erase(std::unique(res.allowed.begin(), res.allowed.end()), res.allowed.end());
        if (std::find(res.allowed.begin(), res.allowed.end(), "GET") != res.allowed.end() &&
            std::find(res.allowed.begin(), res.allowed.end(), "HEAD") == res.allowed.end()) {
            res.allowed.push_back("HEAD");
            std::sort(res.allowed.begin(), res.allowed.end());
        }
    }
    return res;
}

bool RuleMap::has_endpoint(std::string_view endpoint) const {
    return by_endpoint_.find(endpoint) != by_endpoint_.end();
}

std::string RuleMap::build(std::string_view endpoint, const Pairs& values) const {
    const auto found = by_endpoint_.find(endpoint);
    if (found == by_endpoint_.end())
        throw BuildError("no rule for endpoint '" + std::string(endpoint) + "'");
    const std::vector<const Rule*>& candidates = found->second;
    // If a name is given twice, the first value fills the variable.
    auto value_of = [&](const std::string& name) -> const std::string* {
        for (const auto& [k, v] : values) {
            if (k == name) return &v;
        }
        return nullptr;
    };
    for (const Rule* r : candidates) {
        std::string path;
        bool ok = true;
        for (const Segment& s : r->segments) {
            path += '/';
            for (const Piece& p : s.pieces) {
                if (!p.variable) {
                    path += url_quote(p.text, PATH_SAFE);
                    continue;
                }
                const std::string* v = value_of(p.text);
                int64_t n = 0;
                // Refuses what match() would not accept back: an empty value or a non-integer. The
                // number itself is unused; the text goes out as given, so "007" keeps its zeros.
                if (!v || v->empty() || (p.converter == Converter::Int && !parse_int(*v, n))) {
                    ok = false;
                    break;
                }
                path += url_quote(*v, p.converter == Converter::Path ? PATH_SAFE : SEGMENT_SAFE);
            }
            if (!ok) break;
        }
        if (!ok) continue;
        // The rule "/" has no segments, so the loop added no slash.
        if (r->segments.empty()) path = "/";
        Pairs query;
        const std::string* anchor = nullptr;
        // Judged by the chosen rule's variables: a value that only a skipped rule has as a
        // variable goes into the query. Repeated names stay there in order, while of several
        // `_anchor` values the last counts.
        for (const auto& kv : values) {
            if (kv.first == "_anchor") {
                anchor = &kv.second;
            } else if (std::find(r->variables.begin(), r->variables.end(), kv.first) ==
                       r->variables.end()) {
                query.push_back(kv);
            }
        }
        if (!query.empty()) path += '?' + url_encode_query(query);
        if (anchor) path += '#' + url_quote(*anchor, "!$&'()*+,;=:@/?");
        return path;
    }
    std::string given;
    for (const auto& kv : values) given += (given.empty() ? "" : ", ") + kv.first + "=" + kv.second;
    throw BuildError("could not build url for endpoint '" + std::string(endpoint) +
                     "': values missing or invalid (" + given + ")");
}

}  // namespace web
