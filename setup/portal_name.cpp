// The landlord's portal in place of the one the program's texts name. Only the program's
// own texts change (template sources, messages), never values from the data: a guest
// called "Micazu-Gast" keeps that name, a feed link keeps its host.
#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "lib/jinja/jinja.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"
#include "setup/einrichtung.hpp"

namespace einrichtung {

namespace {

constexpr std::string_view PORTAL = "Micazu";

std::string ersetzen_im_text(std::string_view text, std::string_view name) {
    static const text::Regex hinweis("\\s*\\((?:z\\. B\\.|e\\.g\\.|bijv\\.|bv\\.) Micazu\\)");
    static const text::Regex liste("(z\\. B\\.|e\\.g\\.|bijv\\.|bv\\.) Micazu, ");
    static const text::Regex wort("Micazu");
    std::string t = hinweis.sub(text, "");
    t = liste.sub(t, "\\1 ");
    return wort.sub(t, [&](const text::Match&) { return std::string(name); });
}

// End of the template tag that opens at i ("{{", "{%" or "{#"); the text's end when open.
size_t tag_ende(std::string_view s, size_t i) {
    const char zu = s[i + 1] == '{' ? '}' : s[i + 1];
    for (size_t k = i + 2; k + 1 < s.size(); ++k)
        if (s[k] == zu && s[k + 1] == '}') return k + 2;
    return s.size();
}

}  // namespace

std::optional<std::string> portal_anzeige_name() {
    static kern::JeDatenstand<std::optional<std::string>> gelesen;
    try {
        return *gelesen.holen([]() -> std::optional<std::string> {
            const auto r = kern::q1("SELECT value FROM settings WHERE key='portal_name'");
            const std::string name(text::stripped(r ? (*r)[0].str() : ""));
            if (name == PORTAL) return std::nullopt;
            return name.empty() ? std::string("Portal") : name;
        });
    } catch (...) {
        return std::nullopt;
    }
}

std::string portal_name_ersetzen(std::string_view text, std::string_view name, bool vorlage) {
    if (text.find(PORTAL) == std::string_view::npos) return std::string(text);
    if (!vorlage) return ersetzen_im_text(text, name);
    // In a template source the name must stay text: escaped, and no brace of it may open
    // a tag of its own.
    std::string sicher;
    for (char c : jinja::escape(name)) {
        if (c == '{')
            sicher += "&#123;";
        else if (c == '}')
            sicher += "&#125;";
        else
            sicher += c;
    }
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t tag = i;
        while (tag + 1 < text.size() &&
               !(text[tag] == '{' &&
                 (text[tag + 1] == '{' || text[tag + 1] == '%' || text[tag + 1] == '#')))
            ++tag;
        if (tag + 1 >= text.size()) tag = text.size();
        out += ersetzen_im_text(text.substr(i, tag - i), sicher);
        if (tag == text.size()) break;
        const size_t ende = tag_ende(text, tag);
        out.append(text.substr(tag, ende - tag));
        i = ende;
    }
    return out;
}

}  // namespace einrichtung
