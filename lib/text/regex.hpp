#pragma once
// Regular expressions on PCRE2 (UTF, Unicode properties) with the semantics of
// Python's `re` module where patterns depend on them: anchored match, full match,
// search, non-overlapping find-all, split keeping captured separators, substitution,
// "$" also before one final newline, "\Z" only at the very end, "{,n}".
// A compiled Regex is immutable and may be used from any thread.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/text/temporary.hpp"

namespace text {

struct RegexError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum RegexFlag : unsigned {
    IGNORECASE = 1u,
    MULTILINE = 2u,
    DOTALL = 4u,
    VERBOSE = 8u,
};

class Regex;

// One match: byte offsets into the subject, which must outlive the match.
class Match {
  public:
    bool matched(size_t group = 0) const {
        return group < spans_.size() && spans_[group].first >= 0;
    }
    // Text of a group; empty for a group that did not take part.
    std::string_view group(size_t group = 0) const;
    std::string_view group(std::string_view name) const;
    // Text of a group, or nothing when it did not take part.
    std::optional<std::string> opt_group(size_t group) const;
    size_t start(size_t group = 0) const { return static_cast<size_t>(spans_.at(group).first); }
    size_t end(size_t group = 0) const { return static_cast<size_t>(spans_.at(group).second); }
    // Number of capturing groups (without group 0).
    size_t groups() const { return spans_.size() - 1; }

  private:
    friend class Regex;
    std::string_view subject_;
    std::vector<std::pair<long, long>> spans_;
    const Regex* re_ = nullptr;
};

class Regex {
  public:
    explicit Regex(std::string_view pattern, unsigned flags = 0);

    // Match starting exactly at `pos`.
    std::optional<Match> match(std::string_view s, size_t pos = 0) const;
    // Match covering the whole text.
    std::optional<Match> fullmatch(std::string_view s) const;
    // First match at or after `pos`.
    std::optional<Match> search(std::string_view s, size_t pos = 0) const;
    // All non-overlapping matches, empty matches included as Python finds them.
    std::vector<Match> finditer(std::string_view s) const;
    // The matches point into the subject: a temporary one would die before they are read.
    template <string_temporary T>
    std::optional<Match> match(T&&, size_t = 0) const = delete;
    template <string_temporary T>
    std::optional<Match> fullmatch(T&&) const = delete;
    template <string_temporary T>
    std::optional<Match> search(T&&, size_t = 0) const = delete;
    template <string_temporary T>
    std::vector<Match> finditer(T&&) const = delete;
    // Python's findall for patterns with no or one group: whole matches or group 1.
    std::vector<std::string> findall(std::string_view s) const;
    // Pieces between matches, with the captured groups of each separator in between
    // (a group that did not take part gives nothing). maxsplit 0 = no limit.
    std::vector<std::optional<std::string>> split(std::string_view s, size_t maxsplit = 0) const;
    // Replaces matches by the callback's text (count 0 = all).
    std::string sub(std::string_view s, const std::function<std::string(const Match&)>& repl,
                    size_t count = 0) const;
    // Replaces matches by a template with \1, \g<1>, \g<name>, \n, \t, \\.
    std::string sub(std::string_view s, std::string_view templ, size_t count = 0) const;

    size_t groups() const { return groups_; }
    // Group number of a named group, or -1.
    int group_index(std::string_view name) const;
    const std::string& pattern() const { return pattern_; }

  private:
    std::optional<Match> run(std::string_view s, size_t pos, unsigned options) const;
    std::string pattern_;
    std::shared_ptr<void> code_;
    size_t groups_ = 0;
};

// The compiled pattern from a process-wide cache (compiled once, shared by all threads).
const Regex& cached_regex(std::string_view pattern, unsigned flags = 0);

// Python's re.escape: a backslash before every character with a meaning in patterns.
std::string regex_escape(std::string_view s);

}  // namespace text
