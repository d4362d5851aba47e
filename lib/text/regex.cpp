// Compiles patterns written for Python's `re` with PCRE2 and runs them over UTF-8 text. The
// constructor passes the pattern through `translate`, compiles it and keeps the code in a shared
// pointer; `match`, `fullmatch`, `search` and `finditer` then all execute it through `run`.
// `findall`, `split` and both `sub` overloads are loops over `finditer`, and the template `sub`
// ends in the callback one. A `Match` holds a view of the subject and a pointer to its `Regex`, so
// both must stay in place while it is used. `cached_regex` keeps one compiled object for each pair
// of pattern and flags.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "lib/text/regex.hpp"

#include <pcre2.h>

#include <map>
#include <mutex>
#include <shared_mutex>

#include "lib/text/unicode.hpp"

namespace text {

namespace {

// The header stores the code as `shared_ptr<void>` so that it need not include pcre2.h; this casts
// it back.
pcre2_code* code_of(const std::shared_ptr<void>& p) {
    return static_cast<pcre2_code*>(p.get());
}

bool hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Rewrites the few Python constructs PCRE2 reads differently.
std::string translate(std::string_view p) {
    std::string out;
    out.reserve(p.size() + 8);
    bool in_class = false;
    for (size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        // A backslash is consumed together with the character after it, so `\[` opens no class and
        // the Z in `\\Z` stays a plain letter. A lone backslash at the end falls through and is
        // copied for PCRE2 to judge.
        if (c == '\\' && i + 1 < p.size()) {
            const char n = p[i + 1];
            // In PCRE2 `\Z` also matches before a final newline, while `\z` matches only at the
            // very end.
            if (n == 'Z' && !in_class) {
                out += "\\z";
                ++i;
                continue;
            }
            const size_t len = n == 'u' ? 4 : n == 'U' ? 8 : 0;
            if (len) {
                bool ok = i + 1 + len < p.size();
                for (size_t k = 0; ok && k < len; ++k) ok = hex(p[i + 2 + k]);
                if (ok) {
                    out += "\\x{";
                    out.append(p.substr(i + 2, len));
                    out += '}';
                    i += 1 + len;
                    continue;
                }
            }
            out += c;
            out += n;
            ++i;
            continue;
        }
        if (in_class) {
            // A literal `]` at the start of a class was already consumed when the class was
            // opened, so this one closes it.
            if (c == ']') in_class = false;
            out += c;
            continue;
        }
        if (c == '[') {
            in_class = true;
            out += c;
            // A ']' right after '[' or '[^' is a literal.
            if (i + 1 < p.size() && p[i + 1] == '^') out += p[++i];
            if (i + 1 < p.size() && p[i + 1] == ']') out += p[++i];
            continue;
        }
        // `a{,3}` becomes `a{0,3}`: only `{0` is written here, and the following rounds copy `,3}`
        // unchanged. The look-ahead insists on digits and a closing brace, so other text starting
        // with `{,` is left alone.
        if (c == '{' && i + 1 < p.size() && p[i + 1] == ',') {
            size_t j = i + 2;
            while (j < p.size() && p[j] >= '0' && p[j] <= '9') ++j;
            if (j > i + 2 && j < p.size() && p[j] == '}') {
                out += "{0";
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Steps from one character to the next by skipping continuation bytes (10xxxxxx): from the start
// of a two-byte "é" at 0 it returns 2. In UTF mode PCRE2 needs start offsets that lie on a
// character boundary.
size_t next_char(std::string_view s, size_t i) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
}

}  // namespace

std::string_view Match::group(size_t g) const {
    if (!matched(g)) return {};
    return subject_.substr(spans_[g].first, spans_[g].second - spans_[g].first);
}

// An unknown name throws, whereas a known group that took no part gives an empty view. A
// default-constructed Match has no Regex and therefore knows no names.
std::string_view Match::group(std::string_view name) const {
    const int g = re_ ? re_->group_index(name) : -1;
    if (g < 0) throw RegexError("no such group: " + std::string(name));
    return group(static_cast<size_t>(g));
}

// Keeps apart what `group` merges: a group that matched the empty string and one that did not take
// part.
std::optional<std::string> Match::opt_group(size_t g) const {
    if (!matched(g)) return std::nullopt;
    return std::string(group(g));
}

Regex::Regex(std::string_view pattern, unsigned flags) : pattern_(pattern) {
    // UTF and UCP are set for each pattern, so `.` consumes a whole character and `\w` or `\d`
    // follow Unicode properties.
    uint32_t opts = PCRE2_UTF | PCRE2_UCP;
    if (flags & IGNORECASE) opts |= PCRE2_CASELESS;
    if (flags & MULTILINE) opts |= PCRE2_MULTILINE;
    if (flags & DOTALL) opts |= PCRE2_DOTALL;
    if (flags & VERBOSE) opts |= PCRE2_EXTENDED;
    const std::string p = translate(pattern);
    int err = 0;
    PCRE2_SIZE off = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.data()), p.size(), opts, &err, &off, nullptr);
    if (!code) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(err, buf, sizeof buf);
        throw RegexError(std::string(reinterpret_cast<char*>(buf)) + " at position " +
                         std::to_string(off) + " in pattern " + std::string(pattern));
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter when unavailable
    // The deleter restores the real type before freeing. Copies of a Regex share the code, and the
    // last one to go releases it.
    code_ =
        std::shared_ptr<void>(code, [](void* c) { pcre2_code_free(static_cast<pcre2_code*>(c)); });
    uint32_t n = 0;
    // The capture count is kept because `run` sizes the spans by it, and `split`, `findall` and
    // the template check depend on it.
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &n);
    groups_ = n;
}

int Regex::group_index(std::string_view name) const {
    // PCRE2 expects a NUL-terminated name, which a string_view does not promise, hence the copy.
    const std::string n(name);
    const int r =
        pcre2_substring_number_from_name(code_of(code_), reinterpret_cast<PCRE2_SPTR>(n.c_str()));
    return r < 0 ? -1 : r;
}

// The one place that executes a pattern. The match data is created for each call, so threads can
// share a const Regex, and the unique_ptr frees it on the throwing path too.
std::optional<Match> Regex::run(std::string_view s, size_t pos, unsigned options) const {
    using MD = std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)>;
    MD md(pcre2_match_data_create_from_pattern(code_of(code_), nullptr), &pcre2_match_data_free);
    const int rc = pcre2_match(code_of(code_), reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(),
                               pos, options, md.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
    // Other negative codes, such as invalid UTF-8 in the subject or an exceeded match limit, are
    // errors and must not pass for "no match".
    if (rc < 0) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(rc, buf, sizeof buf);
        throw RegexError(reinterpret_cast<char*>(buf));
    }
    // The offsets belong to `md`, so they are copied into the Match before it is released.
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
    Match m;
    m.subject_ = s;
    m.re_ = this;
    m.spans_.resize(groups_ + 1, {-1, -1});
    // `rc` is the highest group that matched plus one. For `(a)|(b)` on "a" it is 2, so group 2
    // keeps its {-1, -1}; on "b" it is 3 and group 1 is reported as PCRE2_UNSET, which also leaves
    // -1.
    for (size_t g = 0; g <= groups_ && g < static_cast<size_t>(rc); ++g)
        if (ov[2 * g] != PCRE2_UNSET)
            m.spans_[g] = {static_cast<long>(ov[2 * g]), static_cast<long>(ov[2 * g + 1])};
    return m;
}

// The whole subject is passed along with `pos`, so a lookbehind still sees the text before it and
// `^` does not match merely because the search starts there.
std::optional<Match> Regex::match(std::string_view s, size_t pos) const {
    return run(s, pos, PCRE2_ANCHORED);
}

// Anchoring the end inside the matcher makes it backtrack: `a|ab` on "ab" matches "ab", where
// checking the end afterwards would have seen only "a".
std::optional<Match> Regex::fullmatch(std::string_view s) const {
    return run(s, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
}

std::optional<Match> Regex::search(std::string_view s, size_t pos) const {
    return run(s, pos, 0);
}

// `x*` on "axb" gives an empty match at 0, "x" at 1, and empty matches at 2 and 3. All matches are
// collected before the first is returned, so callers with a limit still pay for the full scan.
std::vector<Match> Regex::finditer(std::string_view s) const {
    std::vector<Match> all;
    size_t pos = 0;
    bool after_empty = false;
    // `<=` lets an empty match at the very end be found.
    while (pos <= s.size()) {
        std::optional<Match> m;
        if (after_empty) {
            // An empty match at pos was taken: a non-empty one may still start here.
            m = run(s, pos, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED);
            if (!m) {
                if (pos >= s.size()) break;
                // Nothing non-empty starts here, so the scan moves on by a whole character and may
                // accept empty matches again.
                pos = next_char(s, pos);
                after_empty = false;
                continue;
            }
        } else {
            m = run(s, pos, 0);
            if (!m) break;
        }
        // Both offsets are read before the match is moved into the list.
        after_empty = m->start() == m->end();
        pos = m->end();
        all.push_back(std::move(*m));
    }
    return all;
}

std::vector<std::string> Regex::findall(std::string_view s) const {
    std::vector<std::string> out;
    for (const Match& m : finditer(s)) out.emplace_back(m.group(groups_ >= 1 ? 1 : 0));
    return out;
}

// Each separator adds one piece plus one entry for each group, so k separators yield k * (groups +
// 1) + 1 entries. `(,)` on "a,b" gives "a", "," and "b"; text without a match comes back as a
// single piece.
std::vector<std::optional<std::string>> Regex::split(std::string_view s, size_t maxsplit) const {
    std::vector<std::optional<std::string>> out;
    size_t last = 0, n = 0;
    for (const Match& m : finditer(s)) {
        if (maxsplit && n >= maxsplit) break;
        out.emplace_back(std::string(s.substr(last, m.start() - last)));
        for (size_t g = 1; g <= groups_; ++g) out.push_back(m.opt_group(g));
        last = m.end();
        ++n;
    }
    out.emplace_back(std::string(s.substr(last)));
    return out;
}

// The matches are found in the original text before the first callback runs, so replacement text
// is not searched again.
std::string Regex::sub(std::string_view s, const std::function<std::string(const Match&)>& repl,
                       size_t count) const {
    std::string out;
    size_t last = 0, n = 0;
    for (const Match& m : finditer(s)) {
        if (count && n >= count) break;
        out.append(s.substr(last, m.start() - last));
        out += repl(m);
        last = m.end();
        ++n;
    }
    out.append(s.substr(last));
    return out;
}

// Parsing comes before matching, so a bad template throws even when the text contains no match.
std::string Regex::sub(std::string_view s, std::string_view templ, size_t count) const {
    // Parse the template once into literal pieces and group references.
    struct Piece {
        std::string lit;
        // -1 marks a literal piece; 0 stands for the whole match.
        int group = -1;
    };
    std::vector<Piece> pieces;
    std::string lit;
    // Pending literal text must be stored before each reference, or the pieces would come out in
    // the wrong order.
    auto flush = [&] {
        if (!lit.empty()) pieces.push_back({std::move(lit), -1});
        lit.clear();
    };
    for (size_t i = 0; i < templ.size(); ++i) {
        const char c = templ[i];
        if (c != '\\' || i + 1 >= templ.size()) {
            lit += c;
            continue;
        }
        const char n = templ[++i];
        // One or two digits are taken: `\123` is group 12 followed by "3". With a single group
        // `\10` throws; `\g<1>0` expresses group 1 followed by a zero.
        if (n >= '0' && n <= '9') {
            int g = n - '0';
            if (i + 1 < templ.size() && templ[i + 1] >= '0' && templ[i + 1] <= '9')
                g = g * 10 + (templ[++i] - '0');
            if (static_cast<size_t>(g) > groups_)
                throw RegexError("invalid group reference " + std::to_string(g));
            flush();
            pieces.push_back({"", g});
        } else if (n == 'g' && i + 1 < templ.size() && templ[i + 1] == '<') {
            const size_t close = templ.find('>', i + 2);
            if (close == std::string_view::npos) throw RegexError("missing >, unterminated name");
            const std::string_view name = templ.substr(i + 2, close - i - 2);
            int g = -1;
            if (!name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos)
                g = std::stoi(std::string(name));
            else
                g = group_index(name);
            if (g < 0 || static_cast<size_t>(g) > groups_)
                throw RegexError("unknown group name " + std::string(name));
            flush();
            pieces.push_back({"", g});
            // The loop's increment then steps past the `>`.
            i = close;
        } else {
            switch (n) {
                case 'n':
                    lit += '\n';
                    break;
                case 't':
                    lit += '\t';
                    break;
                case 'r':
                    lit += '\r';
                    break;
                case 'f':
                    lit += '\f';
                    break;
                case 'v':
                    lit += '\v';
                    break;
                case 'a':
                    lit += '\a';
                    break;
                case '\\':
                    lit += '\\';
                    break;
                default:
                    // Unknown letter escapes are refused; before other characters the backslash is
                    // kept, so `\.` inserts both characters.
                    if ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z'))
                        throw RegexError(std::string("bad escape \\") + n);
                    lit += '\\';
                    lit += n;
            }
        }
    }
    flush();
    return sub(
        s,
        [&](const Match& m) {
            std::string r;
            for (const Piece& p : pieces)
                r += p.group < 0 ? std::string_view(p.lit) : m.group(p.group);
            return r;
        },
        count);
}

// References stay valid because entries are not removed and map nodes do not move when others are
// added.
const Regex& cached_regex(std::string_view pattern, unsigned flags) {
    static std::shared_mutex mu;
    static std::map<std::pair<std::string, unsigned>, std::unique_ptr<Regex>, std::less<>> cache;
    std::pair<std::string, unsigned> key(pattern, flags);
    {
        std::shared_lock lock(mu);
        if (auto it = cache.find(key); it != cache.end()) return *it->second;
    }
    // Compiling happens outside both locks so that it does not hold up other lookups. If two
    // threads compile the same pattern, `try_emplace` keeps the first and the second object is
    // dropped. A pattern that fails to compile throws before the cache is touched.
    auto re = std::make_unique<Regex>(pattern, flags);
    std::unique_lock lock(mu);
    auto [it, neu] = cache.try_emplace(std::move(key), std::move(re));
    (void)neu;
    return *it->second;
}

std::string regex_escape(std::string_view s) {
    // Space, `#` and the line characters are included so that escaped text keeps its meaning under
    // VERBOSE, and `-` matters inside a class.
    static constexpr std::string_view special = "()[]{}?*+-|^$\\.&~# \t\n\r\v\f";
    std::string out;
    out.reserve(s.size() * 2);
    for (char c : s) {
        if (special.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace text
