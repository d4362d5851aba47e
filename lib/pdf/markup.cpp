/*
 * Turns inline mark-up into plain UTF-8 text plus style runs over byte ranges, and escapes literal
 * text for such mark-up. parse_markup walks the input once and, at "<" or "&", asks read_tag or
 * read_entity how many bytes belong together; an answer of 0 makes it write that one character as
 * text and go on behind it. Reader keeps the stack of open elements, the look merged from them and
 * one pending blank. Its text only grows at the end, so the runs come out sorted and without
 * overlap.
 */
#include "lib/pdf/markup.hpp"

#include <cctype>
#include <cstdlib>

#include "lib/text/unicode.hpp"

namespace pdf {

namespace {

// Serves twice: on the stack it holds what one element changes, in look_ the sum of all open
// elements, where tag stays empty.
struct State {
    std::string tag;  // element that opened this state
    bool bold = false;
    bool underline = false;
    std::optional<double> size;
    std::optional<Color> color;
    std::optional<std::string> face;
};

// The tag is left out, so "<b>a</b><b>b</b>" can become one run.
bool same_look(const State& a, const TextRun& r) {
    return a.bold == r.bold && a.underline == r.underline && a.size == r.size &&
           a.color == r.color && a.face == r.face;
}

// Reads an entity at s[0] == '&'; returns its length and text, or 0.
size_t read_entity(std::string_view s, std::string& out) {
    size_t semi = s.find(';');
    // The name must have 1 to 9 characters: "&;" has semi == 1 and fails. For "&lt;" semi is 3,
    // the name is "lt" and the returned length 4 includes the semicolon.
    if (semi == std::string_view::npos || semi < 2 || semi > 10) return 0;
    std::string_view name = s.substr(1, semi - 1);
    if (name[0] == '#') {
        unsigned long cp = 0;
        bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return 0;
        for (char c : digits) {
            int d = std::isdigit(static_cast<unsigned char>(c))
                        ? c - '0'
                        : (hex && std::isxdigit(static_cast<unsigned char>(c))
                               ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                               : -1);
            if (d < 0) return 0;
            cp = cp * (hex ? 16 : 10) + d;
            // Checked after each digit, so cp cannot overflow however many digits follow. "&#xE4;"
            // runs 14, then 14 * 16 + 4 = 228.
            if (cp > 0x10FFFF) return 0;
        }
        // Surrogates have no valid UTF-8 form; like NUL they are refused, and the entity stays as
        // written.
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
        text::append_utf8(out, cp);
        return semi + 1;
    }
    struct E {
        std::string_view n;
        unsigned long cp;
    };
    static constexpr E known[] = {{"amp", '&'},       {"lt", '<'},       {"gt", '>'},
                                  {"quot", '"'},      {"apos", '\''},    {"nbsp", 0xA0},
                                  {"euro", 0x20AC},   {"ndash", 0x2013}, {"mdash", 0x2014},
                                  {"middot", 0xB7},   {"copy", 0xA9},    {"shy", 0xAD},
                                  {"times", 0xD7},    {"rarr", 0x2192},  {"bull", 0x2022},
                                  {"hellip", 0x2026}, {"minus", 0x2212}};
    // The comparison is exact, so "&AMP;" remains text.
    for (const auto& e : known)
        if (e.n == name) {
            text::append_utf8(out, e.cp);
            return semi + 1;
        }
    return 0;
}

// Length of the valid UTF-8 sequence at s[0], 0 when broken.
size_t utf8_length(std::string_view s) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(0);
    // Needs a non-empty s. C0 and C1 could only start overlong forms, F5 and above would pass
    // U+10FFFF, and 80 to BF are continuation bytes.
    size_t n = c < 0x80                  ? 1
               : (c >= 0xC2 && c < 0xE0) ? 2
               : (c >= 0xE0 && c < 0xF0) ? 3
               : (c >= 0xF0 && c < 0xF5) ? 4
                                         : 0;
    if (n == 0 || n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((b(k) & 0xC0) != 0x80) return 0;
    // The second byte decides the remaining cases: after E0 and F0 a low one means an overlong
    // form, after ED a high one means a surrogate, after F4 a high one passes U+10FFFF.
    if (n == 3 && c == 0xE0 && b(1) < 0xA0) return 0;
    if (n == 3 && c == 0xED && b(1) >= 0xA0) return 0;
    if (n == 4 && c == 0xF0 && b(1) < 0x90) return 0;
    if (n == 4 && c == 0xF4 && b(1) >= 0x90) return 0;
    return n;
}

std::string lower(std::string_view s) {
    std::string r;
    for (char c : s) r += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

struct Tag {
    bool closing = false;
    bool self_closing = false;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
};

// Parses "<...>" at s[0] == '<'; returns the tag length or 0 when it is no tag.
size_t read_tag(std::string_view s, Tag& tag) {
    size_t i = 1;
    if (i < s.size() && s[i] == '/') {
        tag.closing = true;
        ++i;
    }
    size_t start = i;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
    // No letter after "<", as in "a < b", means no tag. On a return of 0 the tag may be half
    // filled and must not be used.
    if (i == start) return 0;
    tag.name = lower(s.substr(start, i - start));
    for (;;) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i >= s.size()) return 0;
        if (s[i] == '>') return i + 1;
        if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '>') {
            tag.self_closing = true;
            return i + 2;
        }
        // A closing tag takes no attributes, so "</b x>" is text.
        if (tag.closing) return 0;
        size_t ns = i;
        while (i < s.size() &&
               (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '-'))
            ++i;
        if (i == ns) return 0;
        std::string name = lower(s.substr(ns, i - ns));
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i >= s.size() || s[i] != '=') return 0;
        ++i;
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i >= s.size()) return 0;
        std::string value;
        if (s[i] == '"' || s[i] == '\'') {
            char q = s[i++];
            // A quoted value may contain ">", "/" and the other kind of quote. Entities in it are
            // not decoded.
            size_t e = s.find(q, i);
            if (e == std::string_view::npos) return 0;
            value = std::string(s.substr(i, e - i));
            i = e + 1;
        } else {
            // An unquoted value also ends at "/", so that "size=12/>" works; "face=a/b" therefore
            // makes the whole tag unreadable and needs quotes.
            size_t vs = i;
            while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '>' &&
                   s[i] != '/')
                ++i;
            value = std::string(s.substr(vs, i - vs));
        }
        tag.attrs.emplace_back(std::move(name), std::move(value));
    }
}

class Reader {
  public:
    StyledText result;

    void text_char(std::string_view bytes, bool is_space) {
        if (is_space) {
            // A blank is only noted and written before the next visible character or opening tag,
            // so blanks at the end of the text vanish. A no-break space comes in with is_space
            // false and is kept.
            pending_space_ = true;
            return;
        }
        flush_space();
        emit(bytes);
    }
    void line_break() {
        pending_space_ = false;
        // The break takes the current look, so "<b>a<br/>b</b>" gives one run from 0 to 3.
        emit("\n");
    }
    // The blank before a tag keeps the look in front of the tag.
    void open(State s) {
        flush_space();
        stack_.push_back(std::move(s));
        recompute();
    }
    // Closes the innermost element of that name; elements opened inside it stay
    // open (mis-nested mark-up keeps its remaining looks).
    bool close(const std::string& name) {
        for (size_t k = stack_.size(); k-- > 0;) {
            if (stack_[k].tag != name) continue;
            // Erases from the middle if need be: in "<b><u>x</b>y</u>" the "b" entry goes and y
            // stays underlined.
            stack_.erase(stack_.begin() + static_cast<long>(k));
            recompute();
            return true;
        }
        return false;
    }
    const State& look() const { return look_; }

  private:
    std::vector<State> stack_;  // each entry: what its element changes
    State look_;
    bool pending_space_ = false;

    // Built anew from the whole stack, because an entry removed from the middle cannot be
    // subtracted. Bold and underline add up; for size, colour and face the innermost element that
    // sets one wins.
    void recompute() {
        look_ = State{};
        for (const auto& s : stack_) {
            look_.bold = look_.bold || s.bold;
            look_.underline = look_.underline || s.underline;
            if (s.size) look_.size = s.size;
            if (s.color) look_.color = s.color;
            if (s.face) look_.face = s.face;
        }
    }

    void flush_space() {
        if (pending_space_ && !at_line_start()) emit(" ");
        pending_space_ = false;
    }

    bool at_line_start() const { return result.text.empty() || result.text.back() == '\n'; }

    void emit(std::string_view bytes) {
        const State& s = look_;
        size_t pos = result.text.size();
        result.text.append(bytes);
        bool plain = !s.bold && !s.underline && !s.size && !s.color && !s.face;
        if (plain) return;
        // The last run grows only if it ends exactly where the new bytes start; plain text in
        // between forces a new run.
        if (!result.runs.empty() && result.runs.back().end == pos &&
            same_look(s, result.runs.back())) {
            result.runs.back().end = result.text.size();
            return;
        }
        // Filled by position, so the order must match the fields of TextRun.
        result.runs.push_back(
            {pos, result.text.size(), s.bold, s.underline, s.size, s.color, s.face});
    }
};

}  // namespace

StyledText parse_markup(std::string_view m) {
    Reader r;
    size_t i = 0;
    while (i < m.size()) {
        char c = m[i];
        if (c == '<') {
            Tag tag;
            size_t n = read_tag(m.substr(i), tag);
            bool handled = false;
            if (n > 0) {
                const std::string& t = tag.name;
                if (t == "br" && !tag.closing) {
                    r.line_break();
                    handled = true;
                } else if (tag.closing) {
                    // The same mapping as on opening, so "</b>" also closes "<strong>".
                    std::string name = t == "strong" ? "b" : (t == "em" ? "i" : t);
                    handled = r.close(name);
                } else if (!tag.self_closing &&
                           (t == "b" || t == "strong" || t == "u" || t == "i" || t == "em")) {
                    State s;
                    // "i" changes nothing in the look but is still pushed, or its closing tag
                    // would find no partner and show as text.
                    s.tag = t == "strong" ? "b" : (t == "em" ? "i" : t);
                    if (s.tag == "b") s.bold = true;
                    if (s.tag == "u") s.underline = true;
                    r.open(std::move(s));
                    handled = true;
                } else if (!tag.self_closing && t == "font") {
                    State s;
                    s.tag = "font";
                    for (const auto& [k, v] : tag.attrs) {
                        if (k == "size") {
                            char* end = nullptr;
                            double sz = std::strtod(v.c_str(), &end);
                            // strtod reads a leading number, so "12pt" gives 12. The range check
                            // also drops infinity and NaN; a refused size leaves the outer one in
                            // force.
                            if (end != v.c_str() && sz > 0 && sz < 1000) s.size = sz;
                        } else if (k == "color" || k == "colour" || k == "fg") {
                            if (auto col = Color::parse(v)) s.color = col;
                        } else if (k == "face" || k == "name") {
                            if (!v.empty()) s.face = v;
                        }
                    }
                    // Opened even when no attribute was usable, so that "</font>" has something to
                    // close.
                    r.open(std::move(s));
                    handled = true;
                }
            }
            if (handled) {
                i += n;
            } else {
                // Only the "<" is written; the rest of an unknown tag is read as ordinary input,
                // entities included.
                r.text_char("<", false);
                ++i;
            }
            continue;
        }
        if (c == '&') {
            std::string ent;
            size_t n = read_entity(m.substr(i), ent);
            if (n > 0) {
                r.text_char(ent, false);
                i += n;
            } else {
                r.text_char("&", false);
                ++i;
            }
            continue;
        }
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            r.text_char({}, true);
            ++i;
            continue;
        }
        size_t n = utf8_length(m.substr(i));
        if (n == 0) {
            // One replacement per byte keeps the text valid UTF-8: E2 82 followed by "a" gives two
            // of them, then "a".
            r.text_char("\xEF\xBF\xBD", false);  // U+FFFD for a broken byte
            ++i;
        } else {
            r.text_char(m.substr(i, n), false);
            i += n;
        }
    }
    // A member is not moved implicitly on return; without std::move the text and runs would be
    // copied.
    return std::move(r.result);
}

// Works in a single pass, so the "&" of an inserted entity is not escaped again. Quotes stay as
// they are, and white space still collapses when the result is parsed.
std::string escape_markup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

}  // namespace pdf
