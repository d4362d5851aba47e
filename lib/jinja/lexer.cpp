/*
 * Turns template source into a flat token list in a single forward pass. Text outside tags becomes
 * Data tokens, comments vanish, raw blocks are copied through as Data, and the inside of an output
 * or statement tag is split into names, numbers, strings and operators between a begin and an end
 * token. The main loop owns the position and passes each ordinary tag to a tag lexer, which moves
 * the position past the closer and reports whether the text after it loses its leading whitespace.
 * Line numbers are counted along the way, and the first error ends the pass with a
 * TemplateSyntaxError.
 */
#include "lib/jinja/lexer.hpp"

#include <cctype>
#include <cstring>

#include "lib/jinja/jinja.hpp"
#include "lib/text/unicode.hpp"

namespace jinja {

namespace {

// A fixed ASCII set that does not depend on the locale. Bytes of multi-byte UTF-8 characters never
// match, so stripping cannot cut a character in half.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Text made only of whitespace shrinks to nothing, and the caller then emits no Data token for it.
void rstrip(std::string& s) {
    size_t e = s.size();
    while (e > 0 && is_space(s[e - 1])) --e;
    s.resize(e);
}

void lstrip(std::string& s) {
    size_t b = 0;
    while (b < s.size() && is_space(s[b])) ++b;
    s.erase(0, b);
}

int count_lines(std::string_view s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// Holds references to the source and the name, so both must outlive it. Between tags, `line` is
// the line on which `pos` stands; the two must move together or later tokens and errors report
// wrong lines.
struct Lexer {
    const std::string& src;
    const std::string& name;
    std::vector<Token> out;
    size_t pos = 0;
    int line = 1;

    // `at` is passed in rather than taken from `line`, so that a construct spanning several lines
    // can be reported where it began.
    [[noreturn]] void error(const std::string& msg, int at) const {
        throw TemplateSyntaxError(msg, name, at);
    }

    void push(Tok t, std::string text, int at) {
        Token k;
        k.type = t;
        k.text = std::move(text);
        k.line = at;
        out.push_back(std::move(k));
    }

    // Counts the newlines being skipped, so `p` must not lie before `pos`. It reads the source and
    // not the stripped text, which keeps line numbers right when whitespace control removes
    // newlines.
    void advance_to(size_t p) {
        line += count_lines(std::string_view(src).substr(pos, p - pos));
        pos = p;
    }

    // Finds the next tag opening at or after `from`.
    size_t next_tag(size_t from) const {
        // A brace followed by anything else is plain text. In "a{ b{{" the brace at 1 is passed
        // over and 4 is returned. A lone brace as the last character opens nothing.
        while (true) {
            size_t p = src.find('{', from);
            if (p == std::string::npos || p + 1 >= src.size()) return std::string::npos;
            const char c = src[p + 1];
            if (c == '{' || c == '%' || c == '#') return p;
            from = p + 1;
        }
    }

    // Matches `{%-? raw|endraw -?%}` at p; gives end position and strip flags.
    bool match_word_tag(size_t p, const char* word, size_t& end, bool& strip_before,
                        bool& strip_after) const {
        // The outputs are meaningful only when the result is true, since a failed match may
        // already have written a strip flag. Each step checks the bounds first because compare()
        // throws when its start lies beyond the end of the string.
        if (src.compare(p, 2, "{%") != 0) return false;
        size_t i = p + 2;
        strip_before = i < src.size() && src[i] == '-';
        if (strip_before) ++i;
        while (i < src.size() && is_space(src[i])) ++i;
        const size_t wl = std::strlen(word);
        if (src.compare(i, wl, word) != 0) return false;
        i += wl;
        while (i < src.size() && is_space(src[i])) ++i;
        strip_after = i < src.size() && src[i] == '-';
        if (strip_after) ++i;
        // Requiring the closer here also rejects longer words: in "{% rawx %}" the "x" stands
        // where "%}" must be.
        if (src.compare(i, 2, "%}") != 0) return false;
        end = i + 2;
        return true;
    }

    void run() {
        // Carries the "-" of one tag's closer over to the text that follows it, and is used up by
        // the next piece of text even if that is empty.
        bool strip_next = false;
        while (pos < src.size()) {
            const size_t p = next_tag(pos);
            std::string text =
                src.substr(pos, p == std::string::npos ? std::string::npos : p - pos);
            if (strip_next) lstrip(text);
            strip_next = false;
            // The "-" behind an opening is looked up before the tag is lexed, because the text in
            // front of it is pushed first. This covers all tag kinds, so `sb` of a raw tag needs
            // no handling below.
            if (p != std::string::npos && p + 2 < src.size() && src[p + 2] == '-') rstrip(text);
            const int text_line = line;
            if (!text.empty()) push(Tok::Data, std::move(text), text_line);
            if (p == std::string::npos) {
                advance_to(src.size());
                break;
            }
            advance_to(p);
            const char kind = src[p + 1];
            if (kind == '#') {
                // The search starts behind the opening, so the "#" of "{#}" cannot serve as its
                // own closer. For "{#-#}" at 0 the closer is at 3 and the "-" at 2 strips on both
                // sides.
                const size_t e = src.find("#}", p + 2);
                if (e == std::string::npos) error("unclosed comment, expected '#}'", line);
                strip_next = e > p + 2 && src[e - 1] == '-';
                advance_to(e + 2);
                continue;
            }
            size_t end;
            bool sb, sa;
            // Must come before lex_tag, which would otherwise tokenize the raw body as template
            // code.
            if (kind == '%' && match_word_tag(p, "raw", end, sb, sa)) {
                const int start_line = line;
                size_t q = end;
                size_t e2 = 0;
                bool sb2 = false, sa2 = false;
                // Tries every "{%" until one is a complete endraw tag; other tags inside, and all
                // "{{" and "{#", stay literal text.
                while (true) {
                    q = src.find("{%", q);
                    if (q == std::string::npos)
                        error("unclosed raw block, expected 'endraw'", start_line);
                    if (match_word_tag(q, "endraw", e2, sb2, sa2)) break;
                    q += 2;
                }
                std::string raw = src.substr(end, q - end);
                if (sa) lstrip(raw);
                if (sb2) rstrip(raw);
                if (!raw.empty()) push(Tok::Data, std::move(raw), start_line);
                advance_to(e2);
                strip_next = sa2;
                continue;
            }
            // lex_tag sets `pos` and updates `line` itself, so advance_to must not run here or
            // newlines inside the tag would count twice.
            strip_next = lex_tag(p, kind == '{');
        }
        push(Tok::End, "", line);
    }

    // Lexes the inside of {{ }} or {% %}; returns whether the tag strips what follows.
    bool lex_tag(size_t p, bool var) {
        push(var ? Tok::VarBegin : Tok::BlockBegin, "", line);
        const int start_line = line;
        size_t i = p + 2;
        // A "-" directly behind the opening is the strip mark, never a minus: "{{-1}}" yields the
        // number 1.
        if (i < src.size() && src[i] == '-') ++i;
        const char* close = var ? "}}" : "%}";
        // Open brackets. The closer is recognized only at depth 0, so in "{{ {'a': {'b': 1}} }}"
        // the first "}}" becomes two brace operators and the second one ends the tag.
        int depth = 0;
        const size_t n = src.size();
        while (true) {
            while (i < n && is_space(src[i])) {
                if (src[i] == '\n') ++line;
                ++i;
            }
            if (i >= n)
                error(std::string("unexpected end of template, expected '") + close + "'",
                      start_line);
            if (depth == 0) {
                // Tested before the operators, otherwise the "-" of "-}}" would be pushed as a
                // minus.
                if (src[i] == '-' && src.compare(i + 1, 2, close) == 0) {
                    push(var ? Tok::VarEnd : Tok::BlockEnd, "", line);
                    pos = i + 3;
                    return true;
                }
                if (src.compare(i, 2, close) == 0) {
                    push(var ? Tok::VarEnd : Tok::BlockEnd, "", line);
                    pos = i + 2;
                    return false;
                }
            }
            const char c = src[i];
            // The cast matters: the cctype functions are undefined for negative char values, which
            // bytes of non-ASCII text can have.
            if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                size_t j = i;
                while (j < n && (std::isalnum(static_cast<unsigned char>(src[j])) || src[j] == '_'))
                    ++j;
                push(Tok::Name, src.substr(i, j - i), line);
                i = j;
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                i = lex_number(i);
            } else if (c == '\'' || c == '"') {
                i = lex_string(i);
            } else {
                // The first hit wins, so two-character operators must stand before their
                // one-character prefixes; otherwise "**" would become two "*" tokens.
                static const char* ops[] = {"**", "//", "==", "!=", "<=", ">=", "+", "-", "*",
                                            "/",  "%",  "~",  "<",  ">",  "=",  ".", ",", ":",
                                            "|",  "(",  ")",  "[",  "]",  "{",  "}"};
                const char* hit = nullptr;
                for (const char* o : ops)
                    if (src.compare(i, std::strlen(o), o) == 0) {
                        hit = o;
                        break;
                    }
                if (!hit) error(std::string("unexpected character '") + c + "'", line);
                if (*hit == '(' || *hit == '[' || *hit == '{') ++depth;
                // A surplus closing bracket is still pushed as a token but leaves the depth at 0.
                // A negative depth would keep the end of the tag from being recognized.
                if ((*hit == ')' || *hit == ']' || *hit == '}') && depth > 0) --depth;
                push(Tok::Op, hit, line);
                i += std::strlen(hit);
            }
        }
    }

    // 0x1F, 0o17, 0b101 (underscores allowed between digits).
    size_t lex_based(size_t i, int base) {
        size_t j = i + 2;
        std::string digits;
        auto digit_ok = [&](char c) {
            // Letters count from 10 in either case and other characters give 99, which is beyond
            // any base used here. "0x1F" collects "1F" and becomes 31.
            const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : std::isalpha(static_cast<unsigned char>(c))
                              ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                              : 99;
            return d < base;
        };
        while (j < src.size() && (digit_ok(src[j]) || src[j] == '_')) {
            if (src[j] != '_') digits += src[j];
            ++j;
        }
        if (digits.empty()) error("invalid number literal", line);
        Token t;
        t.line = line;
        t.type = Tok::Int;
        // Keeps the spelling with prefix and underscores, unlike decimal literals, whose text is
        // the cleaned digits.
        t.text = src.substr(i, j - i);
        // strtoll sets errno only on failure, so an old ERANGE would otherwise be mistaken for an
        // overflow here.
        errno = 0;
        t.ival = std::strtoll(digits.c_str(), nullptr, base);
        if (errno == ERANGE) error("integer literal too large", line);
        out.push_back(std::move(t));
        return j;
    }

    size_t lex_number(size_t i) {
        const size_t n = src.size();
        if (src[i] == '0' && i + 2 < n) {
            const char k = static_cast<char>(std::tolower(static_cast<unsigned char>(src[i + 1])));
            if (k == 'x') return lex_based(i, 16);
            if (k == 'o') return lex_based(i, 8);
            if (k == 'b') return lex_based(i, 2);
        }
        size_t j = i;
        std::string digits;
        auto take_digits = [&] {
            while (j < n && (std::isdigit(static_cast<unsigned char>(src[j])) || src[j] == '_')) {
                if (src[j] != '_') digits += src[j];
                ++j;
            }
        };
        take_digits();
        bool is_float = false;
        // The point belongs to the number only when a digit follows; otherwise it is left to
        // become an operator of its own.
        if (j + 1 < n && src[j] == '.' && std::isdigit(static_cast<unsigned char>(src[j + 1]))) {
            is_float = true;
            digits += '.';
            ++j;
            take_digits();
        }
        if (j < n && (src[j] == 'e' || src[j] == 'E')) {
            size_t k = j + 1;
            if (k < n && (src[k] == '+' || src[k] == '-')) ++k;
            // Without a digit after "e" and its optional sign, the letter starts the next token:
            // "1else" gives the number 1 and the name "else". "1_0.5e-3" collects "10.5e-3".
            if (k < n && std::isdigit(static_cast<unsigned char>(src[k]))) {
                is_float = true;
                digits += 'e';
                digits.append(src, j + 1, k - j - 1);
                j = k;
                take_digits();
            }
        }
        Token t;
        t.line = line;
        t.text = digits;
        if (is_float) {
            t.type = Tok::Float;
            t.fval = std::strtod(digits.c_str(), nullptr);
        } else {
            t.type = Tok::Int;
            errno = 0;
            t.ival = std::strtoll(digits.c_str(), nullptr, 10);
            if (errno == ERANGE) error("integer literal too large", line);
        }
        out.push_back(std::move(t));
        return j;
    }

    size_t lex_string(size_t i) {
        const char q = src[i];
        const int start_line = line;
        std::string s;
        size_t j = i + 1;
        const size_t n = src.size();
        while (true) {
            if (j >= n) error("unterminated string literal", start_line);
            const char c = src[j];
            if (c == q) break;
            if (c == '\n') ++line;
            if (c == '\\' && j + 1 < n) {
                const char e = src[j + 1];
                // Steps over the escaped character before looking at it, so an escaped quote does
                // not end the string.
                j += 2;
                switch (e) {
                    case 'n':
                        s += '\n';
                        break;
                    case 't':
                        s += '\t';
                        break;
                    case 'r':
                        s += '\r';
                        break;
                    // Only a single zero is read: "\012" gives a NUL character followed by "12",
                    // not an octal escape.
                    case '0':
                        s += '\0';
                        break;
                    case '\\':
                        s += '\\';
                        break;
                    case '\'':
                        s += '\'';
                        break;
                    case '"':
                        s += '"';
                        break;
                    // A backslash at a line end joins the lines and adds nothing. The newline was
                    // skipped along with the backslash, so it has to be counted here.
                    case '\n':
                        ++line;
                        break;
                    case 'x':
                    case 'u':
                    case 'U': {
                        const size_t len = e == 'x' ? 2 : e == 'u' ? 4 : 8;
                        if (j + len > n) error("bad escape in string literal", line);
                        const std::string hex = src.substr(j, len);
                        char* endp = nullptr;
                        const unsigned long cp = std::strtoul(hex.c_str(), &endp, 16);
                        // strtoul stops at the first character that is not a hex digit, so a short
                        // escape such as "\x4g" ends early and is rejected.
                        if (endp != hex.c_str() + len) error("bad escape in string literal", line);
                        text::append_utf8(s, static_cast<unsigned>(cp));
                        j += len;
                        break;
                    }
                    default:
                        // Unknown escapes keep their backslash, as in Python, so "\d" stays two
                        // characters.
                        s += '\\';
                        s += e;
                }
                continue;
            }
            s += c;
            ++j;
        }
        push(Tok::String, std::move(s), start_line);
        // Offsets into the source with normalized line ends, from the opening quote to just past
        // the closing one. push() does not take them, so they are set on the token it has just
        // added.
        out.back().begin = i;
        out.back().end = j + 1;
        return j + 1;
    }
};

}  // namespace

std::vector<Token> tokenize(const std::string& source, const std::string& name) {
    // Line ends become "\n"; one trailing newline is dropped, as Jinja does by default.
    std::string src;
    src.reserve(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\r') {
            src += '\n';
            if (i + 1 < source.size() && source[i + 1] == '\n') ++i;
        } else {
            src += source[i];
        }
    }
    if (!src.empty() && src.back() == '\n') src.pop_back();
    Lexer lx{src, name, {}};
    lx.run();
    // A member is not moved implicitly on return, so without std::move the whole token list would
    // be copied.
    return std::move(lx.out);
}

}  // namespace jinja
