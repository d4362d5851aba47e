// Translation of template sources and finished HTML: visible texts and the five text
// attributes, with template code set aside and script, style and textarea left alone.
#include <cctype>
#include <stdexcept>

#include "language/ui_texte.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"

namespace ui_sprache {

namespace {

// The two page-wide scans below are written out: a regular expression run over a whole
// page per match would check the page's UTF-8 again at every match.

bool wortzeichen_ab(std::string_view s, size_t i) {
    if (i >= s.size()) return false;
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return std::isalnum(b) || b == '_';
    const char32_t c = text::next_code_point(s, i);
    return text::is_alpha(c) || text::digit_value(c) >= 0;
}

bool wortzeichen_vor(std::string_view s, size_t i) {
    if (i == 0) return false;
    size_t a = i - 1;
    while (a > 0 && (static_cast<unsigned char>(s[a]) & 0xC0) == 0x80) --a;
    return wortzeichen_ab(s, a);
}

bool gleich_ohne_fall(std::string_view s, size_t i, std::string_view w) {
    if (i + w.size() > s.size() || (s[i] | 0x20) != w[0]) return false;
    for (size_t k = 0; k < w.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(s[i + k])) != w[k]) return false;
    return true;
}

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
        if (!gleich_ohne_fall(s, i + 1, name) || wortzeichen_ab(s, i + 1 + name.size())) continue;
        size_t inhalt = i + 1 + name.size();
        if (name == "textarea") {
            inhalt = s.find('>', inhalt);
            if (inhalt == std::string_view::npos) return inhalt;
            ++inhalt;
        }
        const std::string zu = "</" + std::string(name) + ">";
        const size_t z = finde_ohne_fall(s, inhalt, zu);
        return z == std::string_view::npos ? z : z + zu.size();
    }
    return std::string_view::npos;
}

// The attributes whose values are read: \b(placeholder|title|aria-label|alt|data-titel)="([^"]*)"
void attribute(std::string_view s, const Nachschlag& fn, std::string& out) {
    static constexpr std::string_view NAMEN[] = {"placeholder", "title", "aria-label", "alt",
                                                 "data-titel"};
    size_t pos = 0;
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
        if (zu == std::string_view::npos) break;
        out.append(s.substr(pos, p + 2 - pos));
        out += _text(s.substr(p + 2, zu - p - 2), fn);
        out += '"';
        pos = zu + 1;
        p = zu;
    }
    out.append(s.substr(pos));
}

// A single-quoted literal that is no operand of a comparison or of "in".
const text::Regex& literal_muster() {
    static const text::Regex rx(
        "(?<![=!<>]=\\s)(?<![=!<>]=)(?<!\\bin\\s)'([^'\\\\]{2,})'(?!\\s*[=!<>]=)");
    return rx;
}

// End of the template-code stretch that starts at i ({{ }}, {% %}, {# #}), or npos.
size_t code_ende(std::string_view s, size_t i) {
    if (s[i] != '{' || i + 1 >= s.size()) return std::string_view::npos;
    const char art = s[i + 1];
    const char* zu = art == '{' ? "}}" : art == '%' ? "%}" : art == '#' ? "#}" : nullptr;
    if (!zu) return std::string_view::npos;
    const size_t p = s.find(zu, i + 2);
    return p == std::string_view::npos ? p : p + 2;
}

// Text between a '>' and the next '<', each span once, from left to right.
void spannen(std::string_view s, const Nachschlag& fn, std::string& out) {
    size_t pos = 0;
    for (;;) {
        const size_t gt = s.find('>', pos);
        if (gt == std::string_view::npos) break;
        const size_t lt = s.find('<', gt + 1);
        if (lt == std::string_view::npos) break;
        if (lt == gt + 1) {
            out.append(s.substr(pos, gt + 1 - pos));
            pos = gt + 1;
            continue;
        }
        out.append(s.substr(pos, gt + 1 - pos));
        out += _text(s.substr(gt + 1, lt - gt - 1), fn);
        out += '<';
        pos = lt + 1;
    }
    out.append(s.substr(pos));
}

void gewoehnlich(std::string_view s, const Nachschlag& fn, std::string& out) {
    std::string zwischen;
    zwischen.reserve(s.size());
    spannen(s, fn, zwischen);
    attribute(zwischen, fn, out);
}

}  // namespace

std::string _literale(std::string_view ausdruck, const Nachschlag& fn) {
    if (ausdruck.rfind("{{", 0) != 0) return std::string(ausdruck);
    return literal_muster().sub(ausdruck, [&](const text::Match& m) {
        const auto neu = fn(std::string(m.group(1)));
        if (neu && !neu->empty() && neu->find('\'') == std::string::npos) return "'" + *neu + "'";
        return std::string(m.group(0));
    });
}

std::string bearbeiten(std::string_view quelle, const Nachschlag& fn, bool literale) {
    // 1. set template code aside (merk): NUL, index, NUL in its place
    std::vector<std::string> stuecke;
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
        stuecke.push_back(literale ? _literale(code, fn) : std::string(code));
        markiert += '\0';
        markiert += std::to_string(stuecke.size() - 1);
        markiert += '\0';
        pos = i = ende;
    }
    markiert.append(quelle.substr(pos));

    // 2. texts outside script, style and textarea
    std::string uebersetzt;
    uebersetzt.reserve(markiert.size() + markiert.size() / 4);
    const std::string_view m = markiert;
    pos = 0;
    for (size_t i = m.find('<'); i != std::string_view::npos; i = m.find('<', i + 1)) {
        const size_t ende = block_ende(m, i);
        if (ende == std::string_view::npos) continue;
        gewoehnlich(m.substr(pos, i - pos), fn, uebersetzt);
        uebersetzt.append(m.substr(i, ende - i));
        pos = ende;
        i = ende - 1;
    }
    gewoehnlich(m.substr(pos), fn, uebersetzt);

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
        if (z == a + 1 || z >= uebersetzt.size() || uebersetzt[z] != '\0') {
            out.append(uebersetzt, pos, a + 1 - pos);
            pos = a + 1;
            continue;
        }
        const std::string nr = uebersetzt.substr(a + 1, z - a - 1);
        size_t index = stuecke.size();
        if (nr.size() <= 9) index = std::stoul(nr);
        if (index >= stuecke.size())
            throw std::runtime_error("Platzhalter " + nr + " ohne Vorlagencode im Text");
        out.append(uebersetzt, pos, a - pos);
        out += stuecke[index];
        pos = z + 1;
    }
    out.append(uebersetzt, pos);
    return out;
}

std::vector<std::string> texte(std::string_view quelle) {
    std::vector<std::string> gefunden;
    bearbeiten(quelle, [&](const std::string& k) -> std::optional<std::string> {
        gefunden.push_back(k);
        return std::nullopt;
    });
    return gefunden;
}

}  // namespace ui_sprache
