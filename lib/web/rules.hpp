#pragma once
// URL rules with converters, matched segment by segment (fixed text before variables,
// backtracking when a rule fits the path but not the method), and built back into URLs
// from an endpoint and values.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lib/web/url.hpp"

namespace web {

struct BuildError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Converter { String, Int, Path };

// One piece of a segment: fixed text or a variable.
struct Piece {
    bool variable = false;
    std::string text;  // the fixed text, or the variable's name
    Converter converter = Converter::String;
};

struct Segment {
    std::vector<Piece> pieces;
    bool fixed() const { return pieces.size() == 1 && !pieces[0].variable; }
    std::string key() const;  // canonical text, e.g. "<int:bid>.pdf"
};

struct Rule {
    std::string pattern;
    std::string endpoint;
    std::vector<std::string> methods;  // as given; GET implies HEAD
    std::vector<Segment> segments;
    std::vector<std::string> variables;  // in path order
    bool allows(std::string_view method) const;
};

struct ViewArg {
    std::string name;
    std::string text;
    bool is_int = false;
    int64_t number = 0;
};
using ViewArgs = std::vector<ViewArg>;

struct MatchResult {
    enum Status { Found, NotFound, MethodNotAllowed } status = NotFound;
    const Rule* rule = nullptr;
    ViewArgs args;
    std::vector<std::string> allowed;  // for 405: methods of the rules that fit the path
};

class RuleMap {
  public:
    RuleMap();
    ~RuleMap();
    RuleMap(const RuleMap&) = delete;
    RuleMap& operator=(const RuleMap&) = delete;

    // Throws std::invalid_argument for a malformed pattern.
    const Rule& add(std::string_view pattern, std::string endpoint,
                    std::vector<std::string> methods = {"GET"});
    MatchResult match(std::string_view path, std::string_view method) const;
    // Path (with query for the values that are no variables, and "#anchor" from `_anchor`).
    // The rule with the most variables whose variables are all given wins.
    std::string build(std::string_view endpoint, const Pairs& values) const;
    bool has_endpoint(std::string_view endpoint) const;
    const std::deque<Rule>& rules() const { return rules_; }

  private:
    struct Node;
    std::deque<Rule> rules_;
    std::unique_ptr<Node> root_;
    // Each endpoint's rules, most variables first (ties in order of adding): a page builds
    // thousands of URLs, each without a walk over every rule.
    std::map<std::string, std::vector<const Rule*>, std::less<>> by_endpoint_;
};

// Parses one rule pattern into segments (exposed for tests and tooling).
std::vector<Segment> parse_rule(std::string_view pattern);

}  // namespace web
