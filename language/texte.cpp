/*
 * Finds the wording for a key and language and fills in its placeholders. The table rows are
 * sorted once into one map per language, while the user's own texts live in a separate immutable
 * map behind an atomic shared pointer. t takes a snapshot of that map, looks there first, falls
 * back to the built-in text, German and finally the key, and then formats the result. A refill
 * through overrides_setzen replaces the whole map, so a lookup in progress keeps working on the
 * one it took.
 */
#include "language/texte.hpp"

#include <atomic>
#include <unordered_map>

#include "core/einstellungen.hpp"
#include "language/texte_tabelle.hpp"
#include "lib/text/brace_format.hpp"

namespace i18n {

namespace {

struct Tabelle {
    // language index (de, nl, en) -> key -> text
    std::map<std::string, std::string, std::less<>> sprache[3];
};

const Tabelle& tabelle() {
    // Built on first use and, as a function-local static, set up once even when threads arrive
    // together. It is not changed afterwards, which is why eingebaut can hand out pointers into
    // it.
    static const Tabelle tab = [] {
        Tabelle t;
        for (const TextZeile& z : text_tabelle()) {
            // emplace keeps an existing entry, so with a duplicate key the earlier row of the
            // table wins.
            t.sprache[0].emplace(z.key, z.de);
            t.sprache[1].emplace(z.key, z.nl);
            t.sprache[2].emplace(z.key, z.en);
        }
        return t;
    }();
    return tab;
}

// The numbers must match the order in which tabelle fills its three maps. Unknown codes land on
// German.
int index_von(std::string_view lang) {
    if (lang == "nl") return 1;
    if (lang == "en") return 2;
    return 0;
}

// Starts with an empty map instead of a null pointer, so readers may dereference the snapshot even
// before the first load.
std::atomic<std::shared_ptr<const Overrides>> g_overrides{std::make_shared<const Overrides>()};

// Built-in text or the key itself.
std::string eingebaut_oder_key(std::string_view lang, std::string_view key) {
    const std::string* s = eingebaut(lang, key);
    return s ? *s : std::string(key);
}

// Adds the child age limit when the text asks for it and the caller gave none.
json mit_alter(const std::string& s, const json& werte) {
    // A value supplied by the caller wins. The search looks for the exact text "{alter}", so a
    // placeholder written with a format suffix would not trigger the default.
    if (s.find("{alter}") == std::string::npos || (werte.is_object() && werte.contains("alter")))
        return werte;
    // Works on a copy, leaving the caller's values untouched; values that are not an object are
    // replaced by an empty one so that a key can be added.
    json w = werte.is_object() ? werte : json::object();
    w["alter"] = kern::ALTER.load();
    return w;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& sprachen_namen() {
    static const std::vector<std::pair<std::string, std::string>> v{
        {"de", "Deutsch"}, {"nl", "Nederlands"}, {"en", "English (US)"}};
    return v;
}

const std::vector<std::pair<std::string, std::string>>& flaggen() {
    static const std::vector<std::pair<std::string, std::string>> v{{"de", "\U0001F1E9\U0001F1EA"},
                                                                    {"nl", "\U0001F1F3\U0001F1F1"},
                                                                    {"en", "\U0001F1FA\U0001F1F8"}};
    return v;
}

const std::vector<std::pair<std::string, std::string>>& anreden() {
    static const std::vector<std::pair<std::string, std::string>> v{
        {"", "– automatisch (Guten Tag + Name) –"},
        {"herr", "Herr"},
        {"frau", "Frau"},
        {"familie", "Familie"},
        {"herr_frau", "Herr und Frau"}};
    return v;
}

// Comparison is exact, so "DE", "en-US" and the empty code all become "de".
std::string norm(std::string_view lang) {
    if (lang == "de" || lang == "nl" || lang == "en") return std::string(lang);
    return "de";
}

const std::string* eingebaut(std::string_view lang, std::string_view key) {
    const Tabelle& tab = tabelle();
    const auto& eigene = tab.sprache[index_von(norm(lang))];
    // An empty Dutch or English text counts as absent and falls through to German. The German
    // entry below is returned even when it is empty; nullptr means the key is unknown there.
    if (auto it = eigene.find(key); it != eigene.end() && !it->second.empty()) return &it->second;
    if (auto it = tab.sprache[0].find(key); it != tab.sprache[0].end()) return &it->second;
    return nullptr;
}

std::shared_ptr<const Overrides> overrides() {
    return g_overrides.load();
}

void overrides_setzen(Overrides neu) {
    // The new map is complete before the pointer is swapped, so readers see either the old texts
    // or the new ones, not a half-filled map. The old map is freed when its last holder lets go.
    g_overrides.store(std::make_shared<const Overrides>(std::move(neu)));
}

// The returned pointer leads into o, so the caller must keep that map alive while using it. An
// empty user text counts as absent.
const std::string* override_text(const Overrides& o, std::string_view lang, std::string_view key) {
    auto l = o.find(lang);
    if (l == o.end()) return nullptr;
    auto k = l->second.find(key);
    if (k == l->second.end() || k->second.empty()) return nullptr;
    return &k->second;
}

std::string t(std::string_view lang, std::string_view key, const json& werte) {
    const std::string L = norm(lang);
    // Must stay in scope while eigen is used: eigen points into this snapshot, and a refill on
    // another thread could otherwise free the map.
    const auto ov = overrides();
    const std::string* eigen = override_text(*ov, L, key);
    const std::string s = eigen ? *eigen : eingebaut_oder_key(L, key);
    const json w = mit_alter(s, werte);
    // With no values at all the text is returned as written, placeholders and doubled braces
    // included, because formatting is skipped.
    if (w.empty()) return s;
    try {
        return text::brace_format(s, w);
    } catch (const text::FormatError&) {
        // A failure in a user text is absorbed and the built-in wording is tried next. A built-in
        // text has no further fallback, so its error goes to the caller.
        if (!eigen) throw;
    }
    const std::string b = eingebaut_oder_key(L, key);
    // The age limit is worked out again from the original values, because the built-in text may
    // contain {alter} where the user's text did not. A format error here reaches the caller.
    return text::brace_format(b, mit_alter(b, werte));
}

}  // namespace i18n
