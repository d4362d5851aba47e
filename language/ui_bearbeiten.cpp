// Translation of template sources and finished HTML: visible texts and the five text
// attributes, with template code set aside and script, style and textarea left alone.
#include <cctype>
#include <stdexcept>

#include "language/ui_intern.hpp"
#include "language/ui_texte.hpp"
#include "lib/jinja/lexer.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"

namespace ui_sprache {

namespace {

// The two page-wide scans below are written out: a regular expression run over a whole
// page per match would check the page's UTF-8 again at every match.

bool wortzeichen_ab(std::string_view s, size_t i) {
    // The end of the string counts as a word boundary. A non-ASCII character is decoded first, so
    // letters such as "ü" and non-ASCII digits count as word characters just as ASCII ones do.
    if (i >= s.size()) return false;
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return std::isalnum(b) || b == '_';
    const char32_t c = text::next_code_point(s, i);
    return text::is_alpha(c) || text::digit_value(c) >= 0;
}

// Continuation bytes have the form 10xxxxxx, so stepping back over them lands on the lead byte.
// For "ü" (C3 BC) directly before i, the loop moves from BC to C3 and the whole character is
// decoded.
bool wortzeichen_vor(std::string_view s, size_t i) {
    if (i == 0) return false;
    size_t a = i - 1;
    while (a > 0 && (static_cast<unsigned char>(s[a]) & 0xC0) == 0x80) --a;
    return wortzeichen_ab(s, a);
}

// `w` must be non-empty and in lower case, because only the bytes of `s` are folded. The `| 0x20`
// test is a quick rejection: 'S' becomes 's', while '<' and '/' already have that bit set. The
// loop checks the first byte again, so a byte that merely looks equal after the OR is still
// refused.
bool gleich_ohne_fall(std::string_view s, size_t i, std::string_view w) {
    if (i + w.size() > s.size() || (s[i] | 0x20) != w[0]) return false;
    for (size_t k = 0; k < w.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(s[i + k])) != w[k]) return false;
    return true;
}

// `w` has to begin with '<', since candidates are taken from the '<' positions alone. That keeps
// the scan to one find per tag instead of a comparison at every byte.
size_t finde_ohne_fall(std::string_view s, size_t ab, std::string_view w) {
    for (size_t i = s.find('<', ab); i != std::string_view::npos; i = s.find('<', i + 1))
        if (gleich_ohne_fall(s, i, w)) return i;
    return std::string_view::npos;
}

// A whole script, style or textarea element starting at i (case ignored, to the first
// closing tag of its kind): its end, or npos. As
// (<script\b.*?</script>|<style\b.*?</style>|<textarea\b[^>]*>.*?</textarea>).
size_t block_ende(std::string_view s, size_t i) {
    for (std::string_view name : {"script", "style", "textarea"}) {
        // The boundary check stands in for \b: "<scripts>" is not a script element, whereas
        // "<script>" and "<script src=...>" are.
        if (!gleich_ohne_fall(s, i + 1, name) || wortzeichen_ab(s, i + 1 + name.size())) continue;
        size_t inhalt = i + 1 + name.size();
        // A textarea needs its opening tag completed before the search for the closing tag begins;
        // for script and style the search starts right after the name.
        if (name == "textarea") {
            inhalt = s.find('>', inhalt);
            if (inhalt == std::string_view::npos) return inhalt;
            ++inhalt;
        }
        const std::string zu = "</" + std::string(name) + ">";
        const size_t z = finde_ohne_fall(s, inhalt, zu);
        // An element without a closing tag yields npos, and the caller then treats its '<' like
        // that of an ordinary tag.
        return z == std::string_view::npos ? z : z + zu.size();
    }
    return std::string_view::npos;
}

// Marks the template-code stretches whose marks stand in `t`: they print into a text.
void im_text_merken(std::string_view t, std::vector<bool>* im_text) {
    if (!im_text) return;
    // A mark is NUL, decimal index, NUL. At most nine digits are read, so the index stays below
    // 1,000,000,000 and cannot overflow.
    for (size_t a = t.find('\0'); a != std::string_view::npos; a = t.find('\0', a + 1)) {
        size_t z = a + 1, n = 0;
        while (z < t.size() && t[z] >= '0' && t[z] <= '9' && z - a <= 9)
            n = n * 10 + static_cast<size_t>(t[z++] - '0');
        // This NUL opens no mark, so the search resumes one byte later; the NUL that stopped the
        // digits may itself open a real one.
        if (z == a + 1 || z >= t.size() || t[z] != '\0') continue;
        if (n < im_text->size()) (*im_text)[n] = true;
        // Resuming after the closing NUL keeps pairs apart. With mark 0, the text "5" and mark 1
        // in a row, the closing NUL of the first, the 5 and the opening NUL of the second would
        // otherwise read as mark 5.
        a = z;
    }
}

// The attributes whose values are read: \b(placeholder|title|aria-label|alt|data-titel)="([^"]*)"
void attribute(std::string_view s, const Nachschlag& fn, std::string& out,
               std::vector<bool>* im_text) {
    static constexpr std::string_view NAMEN[] = {"placeholder", "title", "aria-label", "alt",
                                                 "data-titel"};
    // `pos` is the end of what has already been copied to `out`. A name must lie wholly behind it,
    // so bytes of a finished value cannot serve as the name of the next attribute.
    size_t pos = 0;
    // The scan looks for the rare `="` and then compares backwards with the names. The word check
    // refuses "subtitle=" for "title" but accepts "data-title=", because '-' is not a word
    // character.
    for (size_t p = s.find("=\"", pos); p != std::string_view::npos; p = s.find("=\"", p + 1)) {
        std::string_view name;
        for (std::string_view n : NAMEN)
            if (p >= pos + n.size() && s.substr(p - n.size(), n.size()) == n &&
                !wortzeichen_vor(s, p - n.size())) {
                name = n;
                break;
            }
        if (name.empty()) continue;
        const size_t zu = s.find('"', p + 2);
        // Without another quote no later value can be closed either, so the rest is copied
        // unchanged below.
        if (zu == std::string_view::npos) break;
        out.append(s.substr(pos, p + 2 - pos));
        im_text_merken(s.substr(p + 2, zu - p - 2), im_text);
        out += text_stueckweise(s.substr(p + 2, zu - p - 2), fn);
        out += '"';
        pos = zu + 1;
        // Continuing behind the closing quote matters for a value that ends in '=': in title="a="
        // the last two characters would otherwise be taken for the start of another value.
        p = zu;
    }
    out.append(s.substr(pos));
}

// End of the template-code stretch that starts at i ({{ }}, {% %}, {# #}), or npos.
size_t code_ende(std::string_view s, size_t i) {
    if (s[i] != '{' || i + 1 >= s.size()) return std::string_view::npos;
    const char art = s[i + 1];
    const char* zu = art == '{' ? "}}" : art == '%' ? "%}" : art == '#' ? "#}" : nullptr;
    if (!zu) return std::string_view::npos;
    // Searching from i + 2 keeps the opening pair out of the match, so the '%' of "{%}" cannot
    // also serve as its closing mark.
    const size_t p = s.find(zu, i + 2);
    return p == std::string_view::npos ? p : p + 2;
}

// Text between a '>' and the next '<', each span once, from left to right.
void spannen(std::string_view s, const Nachschlag& fn, std::string& out,
             std::vector<bool>* im_text) {
    // `pos` separates copied from open input. Text before the first '>' or after the last '<'
    // belongs to no span and passes through unchanged, which is why callers must hand over the
    // enclosing brackets along with a text.
    size_t pos = 0;
    for (;;) {
        const size_t gt = s.find('>', pos);
        if (gt == std::string_view::npos) break;
        const size_t lt = s.find('<', gt + 1);
        if (lt == std::string_view::npos) break;
        // Two adjacent tags have nothing between them. The '<' stays unread so that the next round
        // finds the '>' of the second tag.
        if (lt == gt + 1) {
            out.append(s.substr(pos, gt + 1 - pos));
            pos = gt + 1;
            continue;
        }
        out.append(s.substr(pos, gt + 1 - pos));
        im_text_merken(s.substr(gt + 1, lt - gt - 1), im_text);
        out += text_stueckweise(s.substr(gt + 1, lt - gt - 1), fn);
        out += '<';
        // The '<' has been written already, so the next round starts behind it.
        pos = lt + 1;
    }
    out.append(s.substr(pos));
}

// Spans go first, into a buffer, and the attribute pass then reads that buffer. Attribute values
// therefore get looked up in text whose spans are already replaced; marks for template code travel
// through both passes.
void gewoehnlich(std::string_view s, const Nachschlag& fn, std::string& out,
                 std::vector<bool>* im_text) {
    std::string zwischen;
    zwischen.reserve(s.size());
    spannen(s, fn, zwischen, im_text);
    attribute(zwischen, fn, out, im_text);
}

// The element starting at i when its opening tag carries a `lang` attribute (a letter in
// the guest's language inside the page): its end after the matching closing tag, or npos.
// <html lang> is the page itself.
size_t fremdsprache_ende(std::string_view s, size_t i) {
    size_t n = i + 1;
    while (n < s.size() && (std::isalnum(static_cast<unsigned char>(s[n])) || s[n] == '-')) ++n;
    // A '<' without a name after it, as in "</p>" or "<!--", opens no element.
    if (n == i + 1) return std::string_view::npos;
    std::string name(s.substr(i + 1, n - i - 1));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "html") return std::string_view::npos;
    const size_t tag_ende = s.find('>', n);
    if (tag_ende == std::string_view::npos) return tag_ende;
    const std::string_view tag = s.substr(n, tag_ende - n);
    bool lang = false;
    // The whitespace demanded before "lang=" keeps out "hreflang=" and "xml:lang=".
    for (size_t p = tag.find("lang="); p != std::string_view::npos; p = tag.find("lang=", p + 1))
        lang = lang || (p > 0 && std::isspace(static_cast<unsigned char>(tag[p - 1])));
    if (!lang) return std::string_view::npos;
    // The opening tag counts as 1 and the scan starts behind it. Only tags of the same name change
    // the depth: a div holding another div goes 1, 2, 1, 0 and ends at the outer closing tag. The
    // word check keeps "<pre>" from counting as a "p".
    int tiefe = 1;
    for (size_t p = s.find('<', tag_ende); p != std::string_view::npos; p = s.find('<', p + 1)) {
        const bool zu = p + 1 < s.size() && s[p + 1] == '/';
        const size_t a = p + 1 + (zu ? 1 : 0);
        if (!gleich_ohne_fall(s, a, name) || wortzeichen_ab(s, a + name.size())) continue;
        tiefe += zu ? -1 : 1;
        if (tiefe == 0) {
            const size_t e = s.find('>', p);
            return e == std::string_view::npos ? e : e + 1;
        }
    }
    return std::string_view::npos;
}

// Tells whether `code` is a statement whose first word is `wort`. Whitespace control is skipped,
// so "{%- block titel %}" counts as "block", while "{% blocks %}" does not.
bool anweisung(std::string_view code, std::string_view wort) {
    if (code.rfind("{%", 0) != 0) return false;
    size_t i = 2;
    while (i < code.size() &&
           (code[i] == '-' || code[i] == '+' || std::isspace(static_cast<unsigned char>(code[i]))))
        ++i;
    return code.substr(i, wort.size()) == wort &&
           (i + wort.size() >= code.size() || !wortzeichen_ab(code, i + wort.size()));
}

// The page title between {% block titel %} and its {% endblock %}: text outside every tag,
// so the span pass never sees it. Between statements each stretch is looked up whole, its
// expressions as "{}" ("Buchung #{} bearbeiten"), the suffix after " – " on its own.
void titel(std::string& m, const std::vector<std::string>& roh, const Nachschlag& fn,
           std::vector<bool>* im_text) {
    // Reads the mark at `a` and returns its index, with `z` set just behind its closing NUL.
    // roh.size() means there is no usable mark; `z` is then no safe place to resume, so callers go
    // on from the next byte instead.
    const auto marke_bei = [&](size_t a, size_t& z) -> size_t {
        z = a + 1;
        size_t n = 0;
        while (z < m.size() && m[z] >= '0' && m[z] <= '9' && z - a <= 9)
            n = n * 10 + static_cast<size_t>(m[z++] - '0');
        if (z == a + 1 || z >= m.size() || m[z] != '\0' || n >= roh.size()) return roh.size();
        ++z;
        return n;
    };
    size_t a = m.find('\0');
    size_t z = 0;
    while (a != std::string::npos) {
        const size_t n = marke_bei(a, z);
        if (n < roh.size() && anweisung(roh[n], "block") &&
            roh[n].find("titel") != std::string::npos)
            break;
        a = n < roh.size() ? m.find('\0', z) : m.find('\0', a + 1);
    }
    // Without a title block `m` stays as it is. The same holds when the block has no endblock,
    // because `m` is assigned only once that statement is found.
    if (a == std::string::npos) return;
    std::string out;
    size_t stueck = z;  // start of the current stretch between statements
    const auto stretch = [&](size_t bis) {
        const std::string teil = m.substr(stueck, bis - stueck);
        im_text_merken(teil, im_text);
        // A stretch without expressions is tried whole first, so a key may itself contain " – ".
        // Only when that lookup fails is it split at the dashes.
        if (teil.find('\0') == std::string::npos) {
            const std::string_view kern = text::strip(teil);
            if (const auto ganz = kern.empty() ? std::nullopt : fn(std::string(kern))) {
                // `kern` starts with the first character that is not whitespace, so this finds the
                // width of the leading whitespace, which is put back around the replacement
                // together with the trailing part.
                const size_t vorn = teil.find(kern);
                out += teil.substr(0, vorn) + *ganz + teil.substr(vorn + kern.size());
                return;
            }
        }
        for (size_t p = 0;;) {
            const size_t e = teil.find(" \xE2\x80\x93 ", p);
            const std::string s = teil.substr(p, e == std::string::npos ? e : e - p);
            // the stretch with "{}" for its expressions
            std::string muster;
            std::vector<std::string> marken;
            // Each mark becomes "{}" in `muster` and is kept in `marken` in the same order.
            // "Buchung ", mark 3, " bearbeiten" gives the key "Buchung {} bearbeiten" and one
            // entry in `marken`.
            for (size_t i = 0; i < s.size();) {
                if (s[i] == '\0') {
                    const size_t ende = s.find('\0', i + 1);
                    marken.push_back(s.substr(i, ende + 1 - i));
                    muster += "{}";
                    i = ende + 1;
                } else {
                    muster += s[i++];
                }
            }
            const std::string_view kern = text::strip(muster);
            std::optional<std::string> neu;
            // A pattern made up of nothing but braces and spaces holds no words to translate, and
            // a piece without marks is left to text_stueckweise.
            if (!marken.empty() && kern.find_first_not_of("{} ") != std::string_view::npos)
                neu = fn(std::string(kern));
            size_t platz = 0;
            if (neu) {
                for (size_t q = neu->find("{}"); q != std::string::npos; q = neu->find("{}", q + 2))
                    ++platz;
            }
            // The counts must agree, or an expression would be lost or `marken` read past its end.
            // Slots are filled from left to right: the reply "Edit booking {}" becomes "Edit
            // booking " followed by mark 3. A translation can move an expression but cannot swap
            // two of them.
            if (neu && platz == marken.size()) {
                const size_t vorn = muster.find(kern);
                out += muster.substr(0, vorn);
                size_t k = 0;
                for (size_t q = 0;;) {
                    const size_t f = neu->find("{}", q);
                    out += neu->substr(q, f == std::string::npos ? f : f - q);
                    if (f == std::string::npos) break;
                    out += marken[k++];
                    q = f + 2;
                }
                out += muster.substr(vorn + kern.size());
            } else {
                out += text_stueckweise(s, fn);
            }
            if (e == std::string::npos) break;
            out += " \xE2\x80\x93 ";
            // The separator is five bytes long: two spaces and the three-byte dash.
            p = e + 5;
        }
    };
    for (size_t b = m.find('\0', z); b != std::string::npos;) {
        size_t ende = 0;
        const size_t n = marke_bei(b, ende);
        if (n >= roh.size()) {
            b = m.find('\0', b + 1);
            continue;
        }
        // An expression is part of the text and stays inside the current stretch. Statements and
        // template comments end it.
        if (roh[n].rfind("{{", 0) == 0) {
            b = m.find('\0', ende);
            continue;
        }
        stretch(b);
        out.append(m, b, ende - b);
        stueck = ende;
        if (anweisung(roh[n], "endblock")) {
            // `z` still points just behind the block statement, and `out` already holds the
            // endblock mark, so everything from `z` to `ende` is exchanged in one step.
            m = m.substr(0, z) + out + m.substr(ende);
            return;
        }
        b = m.find('\0', ende);
    }
}

}  // namespace

// Replaces single-quoted literals inside a {{ }} expression by their translations. Statements and
// comments come back unchanged, as does an expression the lexer rejects.
std::string literale_ersetzen(std::string_view ausdruck, const Nachschlag& fn) {
    if (ausdruck.rfind("{{", 0) != 0) return std::string(ausdruck);
    // The engine's own lexer tells strings from code, so quotes inside and around other
    // literals cannot pair up wrongly; its offsets hold for a source with "\n" line ends.
    std::string quelle;
    quelle.reserve(ausdruck.size());
    for (size_t i = 0; i < ausdruck.size(); ++i) {
        if (ausdruck[i] != '\r') {
            quelle += ausdruck[i];
            continue;
        }
        quelle += '\n';
        // "\r\n" must give one "\n", not two, or every later token offset would be shifted.
        if (i + 1 < ausdruck.size() && ausdruck[i + 1] == '\n') ++i;
    }
    std::vector<jinja::Token> t;
    try {
        t = jinja::tokenize(quelle, "");
    } catch (...) {
        return std::string(ausdruck);
    }
    // The bounds check lets callers ask about a neighbour that does not exist; the answer is then
    // false.
    const auto ist = [&](size_t i, jinja::Tok typ, std::initializer_list<std::string_view> texte) {
        if (i >= t.size() || t[i].type != typ) return false;
        for (std::string_view x : texte)
            if (t[i].text == x) return true;
        return false;
    };
    const std::initializer_list<std::string_view> vergleich = {"==", "!=", "<", ">", "<=", ">="};
    std::string out;
    size_t pos = 0;
    // The first and last tokens are left out, so i - 1 and i + 1 exist for each literal examined.
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        const jinja::Token& k = t[i];
        if (k.type != jinja::Tok::String || quelle[k.begin] != '\'') continue;
        const std::string_view roh =
            std::string_view(quelle).substr(k.begin + 1, k.end - k.begin - 2);
        // With a backslash the raw source differs from the text it stands for. The length test
        // drops empty literals and those of a single character, such as '-'.
        if (roh.find('\\') != std::string_view::npos ||
            text::first_code_points(roh, 1).size() == roh.size())
            continue;
        // operands of a comparison or of "in" and subscript keys are code, not text
        if (ist(i - 1, jinja::Tok::Op, vergleich) || ist(i + 1, jinja::Tok::Op, vergleich) ||
            ist(i - 1, jinja::Tok::Name, {"in"}) || ist(i + 1, jinja::Tok::Name, {"in", "not"}) ||
            (ist(i - 1, jinja::Tok::Op, {"["}) && ist(i + 1, jinja::Tok::Op, {"]"}) && i >= 2 &&
             (t[i - 2].type == jinja::Tok::Name || ist(i - 2, jinja::Tok::Op, {")", "]"}))))
            continue;
        const auto neu = fn(k.text);
        // A quote in the reply would end the literal early and break the expression, so the source
        // text is kept.
        if (!neu || neu->empty() || neu->find('\'') != std::string::npos) continue;
        out.append(quelle, pos, k.begin - pos);
        out += '\'';
        out += *neu;
        out += '\'';
        pos = k.end;
    }
    // A replaced literal ends beyond 0, so 0 means nothing was replaced. The caller's text is then
    // returned with its own line ends; otherwise the result carries "\n" throughout.
    if (pos == 0) return std::string(ausdruck);
    out.append(quelle, pos);
    return out;
}

// Works in three steps: template code is swapped for numbered marks, the remaining HTML is
// translated, and the code is put back. `literale` also turns on translated string literals, the
// title pass and the raw code kept for elements in another language. `im_text_fn`, if set,
// receives the expressions that print into a looked-up text.
std::string bearbeiten(std::string_view quelle, const Nachschlag& fn, bool literale,
                       const Einbettung& im_text_fn) {
    // 1. set template code aside (merk): NUL, index, NUL in its place
    std::vector<std::string> stuecke, roh;
    std::string markiert;
    markiert.reserve(quelle.size());
    size_t pos = 0;
    for (size_t i = quelle.find('{'); i != std::string_view::npos; i = quelle.find('{', i)) {
        const size_t ende = code_ende(quelle, i);
        if (ende == std::string_view::npos) {
            ++i;
            continue;
        }
        markiert.append(quelle.substr(pos, i - pos));
        const std::string_view code = quelle.substr(i, ende - i);
        stuecke.push_back(literale ? literale_ersetzen(code, fn) : std::string(code));
        // `roh` runs parallel to `stuecke` and keeps the code before its literals were replaced;
        // the title pass and foreign-language elements need that form.
        if (literale) roh.emplace_back(code);
        // A mark contains no '<', '>' or '"', so an expression such as {{ a > b }} cannot mislead
        // the scans for tags and attributes.
        markiert += '\0';
        markiert += std::to_string(stuecke.size() - 1);
        markiert += '\0';
        pos = i = ende;
    }
    markiert.append(quelle.substr(pos));
    // which stretches print into a translated text, and which stand in another language
    std::vector<bool> im_text(im_text_fn ? stuecke.size() : 0);
    std::vector<bool> fremd(literale ? stuecke.size() : 0);
    std::vector<bool>* merken = im_text_fn ? &im_text : nullptr;
    // This rewrites `markiert`, so it has to run before the view `m` is taken of it.
    if (literale) titel(markiert, roh, fn, merken);

    // 2. texts outside script, style, textarea and elements in another language
    std::string uebersetzt;
    uebersetzt.reserve(markiert.size() + markiert.size() / 4);
    const std::string_view m = markiert;
    pos = 0;
    for (size_t i = m.find('<'); i != std::string_view::npos; i = m.find('<', i + 1)) {
        size_t ende = block_ende(m, i);
        if (ende != std::string_view::npos) {
            gewoehnlich(m.substr(pos, i - pos), fn, uebersetzt, merken);
            uebersetzt.append(m.substr(i, ende - i));
            pos = ende;
            // The loop adds 1 before searching, so an element that starts directly behind this one
            // is still seen.
            i = ende - 1;
            continue;
        }
        ende = fremdsprache_ende(m, i);
        if (ende == std::string_view::npos) continue;
        // Collects the marks inside the element, so that step 3 can restore their code with the
        // original literals. `drin` has the size of `fremd`, so nothing is recorded when
        // `literale` is off.
        std::vector<bool> drin(fremd.size());
        im_text_merken(m.substr(i, ende - i), &drin);
        for (size_t k = 0; k < drin.size(); ++k) fremd[k] = fremd[k] || drin[k];
        // its first '<' and last '>' still close and open the texts around it
        gewoehnlich(m.substr(pos, i + 1 - pos), fn, uebersetzt, merken);
        uebersetzt.append(m.substr(i + 1, ende - 2 - i));
        // Starting at the closing tag's '>' gives the following text its left bracket. In
        // "<b>Hallo <i lang="en">x</i> Welt</b>" both "Hallo " and " Welt" thus remain complete
        // spans, while the inside of the i element is copied as it stands.
        pos = ende - 1;
        i = ende - 2;
    }
    gewoehnlich(m.substr(pos), fn, uebersetzt, merken);

    // 3. template code back in place
    if (stuecke.empty() && uebersetzt.find('\0') == std::string::npos) return uebersetzt;
    std::string out;
    out.reserve(uebersetzt.size() + quelle.size() - markiert.size() + 64);
    pos = 0;
    for (;;) {
        const size_t a = uebersetzt.find('\0', pos);
        if (a == std::string::npos) break;
        size_t z = a + 1;
        while (z < uebersetzt.size() && uebersetzt[z] >= '0' && uebersetzt[z] <= '9') ++z;
        // A NUL that does not begin a mark is ordinary input and is copied through.
        if (z == a + 1 || z >= uebersetzt.size() || uebersetzt[z] != '\0') {
            out.append(uebersetzt, pos, a + 1 - pos);
            pos = a + 1;
            continue;
        }
        const std::string nr = uebersetzt.substr(a + 1, z - a - 1);
        size_t index = stuecke.size();
        // Nine digits fit into unsigned long. A longer number keeps the index at stuecke.size()
        // and so ends in the exception below.
        if (nr.size() <= 9) index = std::stoul(nr);
        if (index >= stuecke.size())
            throw std::runtime_error("Platzhalter " + nr + " ohne Vorlagencode im Text");
        out.append(uebersetzt, pos, a - pos);
        // The order of the cases matters: code inside an element in another language is restored
        // raw, before any wrapping is considered. Of the rest, only {{ }} expressions go through
        // `im_text_fn`; statements and comments print nothing and are restored directly.
        if (index < fremd.size() && fremd[index])
            out += roh[index];
        else if (index < im_text.size() && im_text[index] && stuecke[index].rfind("{{", 0) == 0)
            out += im_text_fn(stuecke[index]);
        else
            out += stuecke[index];
        pos = z + 1;
    }
    out.append(uebersetzt, pos);
    return out;
}

// Lists the keys a source would look up by running the real translation with a lookup that records
// each key and finds nothing; the translated output is dropped. Keys appear in lookup order, not
// strictly page order, since spans come before attributes, and a repeated key appears repeatedly.
std::vector<std::string> texte(std::string_view quelle) {
    std::vector<std::string> gefunden;
    // The destructor resets the flag even when bearbeiten throws. It sets false rather than the
    // earlier value, so calls must not be nested inside one another.
    struct NurKerne {
        NurKerne() { intern::nur_kerne = true; }
        ~NurKerne() { intern::nur_kerne = false; }
    } nur_kerne;
    bearbeiten(quelle, [&](const std::string& k) -> std::optional<std::string> {
        gefunden.push_back(k);
        return std::nullopt;
    });
    return gefunden;
}

}  // namespace ui_sprache
