/*
 * Turns the HTML of a page into its visible texts and its links in one forward pass, without
 * building a tree. lesen() jumps from one '<' to the next, keeps the text between them and lets
 * tag_lesen() read the tag and say where it ends; entschluesseln() decodes entities in texts and
 * attribute values alike. Besides the position, the only state is the foreign-language element
 * being skipped and its depth.
 */
#include "tests/language/rundgang/html.hpp"

#include <cctype>
#include <map>

namespace rundgang {

namespace {

// Changes single bytes and never the length, so a position found in the lower-case copy also holds
// in the original; lesen() relies on this.
std::string klein(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Appends one code point as one to four bytes: 0xA0 becomes C2 A0, 0x20AC becomes E2 82 AC.
void utf8(std::string& out, unsigned long c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes in a single pass, so "&amp;lt;" becomes "&lt;" and not "<".
std::string entschluesseln(const std::string& s) {
    static const std::map<std::string, unsigned long> NAMEN = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const size_t semi = s[i] == '&' ? s.find(';', i) : std::string::npos;
        // A semicolon more than 10 bytes away belongs to later text, and the '&' is a plain
        // character. The longer "&#x1F1F3;" still fits with a distance of 8.
        if (semi == std::string::npos || semi - i > 10) {
            out += s[i];
            continue;
        }
        const std::string name = s.substr(i + 1, semi - i - 1);
        unsigned long c = 0;
        if (!name.empty() && name[0] == '#') {
            try {
                c = name.size() > 1 && (name[1] == 'x' || name[1] == 'X')
                        ? std::stoul(name.substr(2), nullptr, 16)
                        : std::stoul(name.substr(1));
            } catch (...) {
                // std::stoul throws when there are no digits, as in "&#;"; the text then stays as
                // it is.
                c = 0;
            }
        } else if (const auto it = NAMEN.find(name); it != NAMEN.end()) {
            c = it->second;
        }
        // 0 means not decoded: only the '&' is copied here, and the following characters come
        // through in the next rounds.
        if (!c) {
            out += s[i];
            continue;
        }
        utf8(out, c);
        i = semi;
    }
    return out;
}

// Tag and attribute names are in lower case and attribute values are decoded. If an attribute is
// repeated, the last one counts.
struct Tag {
    std::string name;
    bool schliessend = false;
    std::map<std::string, std::string> attribute;
    size_t ende = 0;  // after the '>'
};

// `i` is the position of the '<'. A '>' inside a quoted value does not end the tag. For a doctype
// the name stays empty, since '!' is not part of a name.
Tag tag_lesen(const std::string& s, size_t i) {
    Tag t;
    size_t p = i + 1;
    if (p < s.size() && s[p] == '/') {
        t.schliessend = true;
        ++p;
    }
    while (p < s.size() && (std::isalnum(static_cast<unsigned char>(s[p])) || s[p] == '-'))
        t.name += static_cast<char>(std::tolower(static_cast<unsigned char>(s[p++])));
    for (;;) {
        while (p < s.size() && (std::isspace(static_cast<unsigned char>(s[p])) || s[p] == '/')) ++p;
        if (p >= s.size() || s[p] == '>') break;
        std::string name;
        while (p < s.size() && !std::isspace(static_cast<unsigned char>(s[p])) && s[p] != '=' &&
               s[p] != '>')
            name += s[p++];
        std::string wert;
        if (p < s.size() && s[p] == '=') {
            ++p;
            if (p < s.size() && (s[p] == '"' || s[p] == '\'')) {
                const char q = s[p];
                const size_t zu = s.find(q, p + 1);
                // Without a closing quote `zu` is npos; substr then takes everything to the end,
                // and the tag ends with the input.
                wert = s.substr(p + 1, zu - p - 1);
                p = zu == std::string::npos ? s.size() : zu + 1;
            } else {
                while (p < s.size() && !std::isspace(static_cast<unsigned char>(s[p])) &&
                       s[p] != '>')
                    wert += s[p++];
            }
        }
        t.attribute[klein(name)] = entschluesseln(wert);
    }
    t.ende = p < s.size() ? p + 1 : s.size();
    return t;
}

// These elements have no closing tag, so lesen() must not wait for one or count them as nesting.
bool leer_element(const std::string& n) {
    static const char* const LEER[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                       "input", "link", "meta", "param", "source", "track", "wbr"};
    for (const char* l : LEER)
        if (n == l) return true;
    return false;
}

}  // namespace

Seite lesen(const std::string& s, const std::string& sprache) {
    Seite seite;
    // the element whose content is left out, and how deep it is nested in itself
    std::string fremd;
    int tiefe = 0;
    size_t i = 0;
    while (i < s.size()) {
        const size_t lt = s.find('<', i);
        const size_t bis = lt == std::string::npos ? s.size() : lt;
        if (bis > i && fremd.empty()) seite.texte.push_back(entschluesseln(s.substr(i, bis - i)));
        if (lt == std::string::npos) break;
        if (s.compare(lt, 4, "<!--") == 0) {
            const size_t z = s.find("-->", lt);
            i = z == std::string::npos ? s.size() : z + 3;
            continue;
        }
        if (lt + 1 >= s.size() || !(std::isalpha(static_cast<unsigned char>(s[lt + 1])) ||
                                    s[lt + 1] == '/' || s[lt + 1] == '!')) {
            // A '<' that starts no tag is text: "a < b" yields "a ", "<" and " b".
            if (fremd.empty()) seite.texte.push_back("<");
            i = lt + 1;
            continue;
        }
        const Tag t = tag_lesen(s, lt);
        i = t.ende;
        // Links are collected before the language check, so those inside a skipped element are
        // still followed.
        if (t.name == "a" && !t.schliessend)
            if (const auto h = t.attribute.find("href"); h != t.attribute.end())
                seite.links.push_back(h->second);
        if (!fremd.empty()) {
            // Only tags of the same name count: in <div lang="de"><div></div></div> the depth goes
            // 1, 2, 1, 0, and reading resumes after the outer element.
            if (t.name == fremd && !leer_element(t.name)) tiefe += t.schliessend ? -1 : 1;
            if (tiefe == 0) fremd.clear();
            continue;
        }
        if (t.schliessend) continue;
        if (t.name == "script" || t.name == "style" || t.name == "textarea") {
            // The content is jumped over as a whole, because a '<' in a script would otherwise be
            // read as a tag. `z` counts from `i`, not from the start of the page.
            const size_t z = klein(s.substr(i)).find("</" + t.name);
            i = z == std::string::npos ? s.size() : s.find('>', i + z) + 1;
            continue;
        }
        const auto attr = [&](const char* n) -> const std::string* {
            const auto it = t.attribute.find(n);
            return it == t.attribute.end() ? nullptr : &it->second;
        };
        // an element in another language: its own attributes and its content
        const std::string* lang = attr("lang");
        // Only the first two letters are compared, so "en-US" counts as "en". The <html> element
        // is exempt, or a differing page language would hide the whole page.
        if (t.name != "html" && lang && !lang->empty() && lang->substr(0, 2) != sprache) {
            if (!leer_element(t.name)) {
                fremd = t.name;
                tiefe = 1;
            }
            continue;
        }
        for (const char* n : {"title", "placeholder", "aria-label", "alt", "data-titel", "label"})
            if (const std::string* v = attr(n)) seite.texte.push_back(*v);
        // Only on buttons is the value a caption of the program; in other inputs it is the content
        // of the field.
        if (const std::string* v = attr("value")) {
            const std::string* typ = attr("type");
            if (t.name == "input" && typ &&
                (*typ == "submit" || *typ == "button" || *typ == "reset"))
                seite.texte.push_back(*v);
        }
    }
    return seite;
}

}  // namespace rundgang
