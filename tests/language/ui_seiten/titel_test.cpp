// The pages of the running program in English and Dutch: titles, choices and the document
// language follow the interface language, not only the visible body texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/datenbank.hpp"
#include "language/texte.hpp"
#include "language/ui_texte.hpp"
#include "launcher/zusammenbau.hpp"
#include "lib/text/regex.hpp"
#include "tests/hilfe/webserver.hpp"

namespace {

testhilfe::WebUmgebung* umgebung =
    testhilfe::anmelden<testhilfe::WebUmgebung>("ui-seiten", starter::registrierungen());

// What is compared between languages. The order in texte matters, because the test pairs the
// entries of two languages by index.
struct Seite {
    std::string lang;
    std::vector<std::string> texte;  // the title first, then every choice
};

// Stores the language, fetches the page and picks its parts out with regular expressions. A
// missing lang or title leaves no entry instead of failing here; the caller's checks on lang and
// on the number of texts then show it.
Seite lesen(const std::string& l, const std::string& pfad) {
    kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('ui_sprache',?)", {l});
    testhilfe::Browser b(umgebung->port());
    const auto r = b.get(pfad);
    EXPECT_EQ(r.status, 200) << l << " " << pfad;
    static const text::Regex lang("<html lang=\"([^\"]*)\"");
    static const text::Regex titel("<title>(.*?)</title>", text::DOTALL);
    // The lazy group ends at the first closing tag, so each choice is matched by itself, and
    // DOTALL lets a label run over several lines.
    static const text::Regex option("<option\\b[^>]*>(.*?)</option>", text::DOTALL);
    Seite s;
    if (const auto m = lang.search(r.body)) s.lang = m->group(1);
    if (const auto m = titel.search(r.body)) s.texte.emplace_back(m->group(1));
    for (const auto& m : option.finditer(r.body)) s.texte.emplace_back(m.group(1));
    return s;
}

// Texts that are the same in every interface: names of languages, houses and guests, years.
bool bleibt(const std::string& t) {
    // Without two letters in a row a text has nothing to translate: "2026" or "–" passes as
    // unchanged.
    static const text::Regex wort("[A-Za-zÄÖÜäöüß]{2}");
    if (!wort.search(t) || t == "Möwe" || t.find("Anna Meier") == 0) return true;
    // Only the end of the text is compared, so a choice may have something in front of the
    // language name.
    for (const auto& [code, name] : i18n::sprachen_namen())
        if (t.size() >= name.size() && t.compare(t.size() - name.size(), name.size(), name) == 0)
            return true;
    return false;
}

TEST(UiSeiten, TitelUndAuswahlInDerOberflaechensprache) {
    kern::ex("DELETE FROM houses");  // the seeded ones
    kern::ex("INSERT INTO houses(name) VALUES('Möwe')");
    const int64_t gid = kern::ex("INSERT INTO guests(name) VALUES('Anna Meier')");
    const std::vector<std::string> pfade = {
        "/",      "/gaeste",        "/gast/neu",    "/gast/" + std::to_string(gid),
        "/suche", "/suche?q=meier", "/nebenkosten", "/gaeste/import"};
    // Findings are collected across all pages and languages, so one run lists every text left in
    // German.
    std::string deutsch_geblieben;
    for (const std::string& pfad : pfade) {
        const Seite de = lesen("de", pfad);
        EXPECT_EQ(de.lang, "de") << pfad;
        ASSERT_FALSE(de.texte.empty()) << pfad;
        for (const char* l : {"en", "nl"}) {
            const Seite s = lesen(l, pfad);
            EXPECT_EQ(s.lang, l) << pfad;
            ASSERT_EQ(s.texte.size(), de.texte.size()) << l << " " << pfad;
            // An unchanged text counts as untranslated only if the dictionary has no entry for it;
            // with an entry, the same spelling in both languages is a valid translation.
            for (size_t i = 0; i < s.texte.size(); ++i)
                if (s.texte[i] == de.texte[i] && !bleibt(de.texte[i]) &&
                    !ui_sprache::woerterbuch(l).finde(de.texte[i]))
                    deutsch_geblieben += std::string(l) + " " + pfad + ": " + s.texte[i] + "\n";
        }
    }
    kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('ui_sprache','de')");
    EXPECT_EQ(deutsch_geblieben, "");
}

}  // namespace
