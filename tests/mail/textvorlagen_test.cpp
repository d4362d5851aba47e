/*
 * Checks the catalogue of editable texts and the rules for the placeholders in them, without a
 * server or database. The first test ties each key to its built-in texts. The second runs pruefen
 * over a table of texts, where std::nullopt stands for accepted and a string is the exact message.
 * The third covers the sets of allowed names that such a check depends on.
 */
#include "mail/textvorlagen.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "language/texte.hpp"
#include "language/texte_tabelle.hpp"
#include "language/vorlagen.hpp"

using textvorlagen::pruefen;

namespace {

// The one message for all brace errors, whatever their cause; the table below compares it as a
// whole.
const std::string KLAMMERN =
    "geschweifte Klammern { } nicht korrekt – Platzhalter immer als {name} schreiben";

}  // namespace

TEST(Textvorlagen, Katalog) {
    const auto keys = textvorlagen::alle_schluessel();
    // The exact number is fixed, so adding or removing a key means changing it here. The set of
    // the same size proves that no key occurs twice.
    ASSERT_EQ(keys.size(), 74u);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 74u);
    // First and last key pin down the order of the catalogue along with the groups below.
    EXPECT_EQ(keys.front(), "mail_gruss_an");
    EXPECT_EQ(keys.back(), "vorlage:_zahlung_voll:text");
    std::vector<std::string> ids;
    for (const auto& g : textvorlagen::GRUPPEN) ids.push_back(g.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"mails", "dokumente", "positionen", "verbrauch",
                                             "nachrichten"}));
    EXPECT_EQ(textvorlagen::NACHRICHT_FELDER.size(), 26u);

    // every ordinary key has its own built-in text in each language, never the fallback
    for (const auto& k : keys) {
        // Message templates are checked through standard() alone and skip the search in the text
        // table.
        if (k.starts_with("vorlage:")) {
            for (const auto& l : i18n::SPRACHEN)
                EXPECT_FALSE(i18n::standard(l, k).empty()) << l << " " << k;
            continue;
        }
        const i18n::TextZeile* zeile = nullptr;
        for (const auto& z : i18n::text_tabelle())
            if (z.key == k) zeile = &z;
        // Must be an ASSERT: the next line dereferences the row that was found.
        ASSERT_NE(zeile, nullptr) << k;
        EXPECT_TRUE(*zeile->de && *zeile->nl && *zeile->en) << k;
        EXPECT_NE(i18n::eingebaut("de", k), nullptr) << k;
    }
}

TEST(Textvorlagen, Pruefen) {
    struct Fall {
        std::string key, text;
        std::optional<std::string> ergebnis;
    };
    // Unknown names are listed in byte order: 'B' comes before 'a', '_' before 'b', and the UTF-8
    // bytes of 'ü' after 'z'. Doubled braces are plain text, so "{{name}}" passes while "{{name}"
    // leaves one brace over. A brace error outranks unknown names, as "{x} {" shows. An empty name
    // is accepted, but "{0}" counts as a name and is refused.
    const Fall faelle[] = {
        {"angebot", "{zz} {aa}", "unbekannter Platzhalter: {aa}, {zz}"},
        {"angebot", "{a_b} {ab} {B}", "unbekannter Platzhalter: {B}, {a_b}, {ab}"},
        {"angebot", "{{name}}", std::nullopt},
        {"angebot", "{{name}", KLAMMERN},
        {"angebot", "Hallo {name", KLAMMERN},
        {"angebot", "50 } 60", KLAMMERN},
        {"angebot", "Ende {", KLAMMERN},
        {"dank_gesamt", "{a!}", KLAMMERN},
        {"dank_gesamt", "{a!xy}", KLAMMERN},
        {"dank_gesamt", "{a:}}", KLAMMERN},
        {"dank_gesamt", "{a{b}}", KLAMMERN},
        {"dank_gesamt", "{haus!r}", std::nullopt},
        {"dank_gesamt", "{haus:>20}", std::nullopt},
        {"dank_gesamt", "{haus:{breite}}", std::nullopt},
        {"dank_gesamt", "{haus.name}", "unbekannter Platzhalter: {haus.name}"},
        // brackets hold braces in a name, but the filler cannot read such a field: refused
        {"dank_gesamt", "{haus[x}]}", KLAMMERN},
        {"dank_gesamt", "{haus[x}", KLAMMERN},
        {"gruss", "{}", std::nullopt},
        {"gruss", "{:>5}", std::nullopt},
        {"gruss", "{0}", "unbekannter Platzhalter: {0}"},
        {"vorlage:anfrage:text", "{Name} {name}", "unbekannter Platzhalter: {Name}"},
        {"intro_rechnung_offen", "{anrede} {datum} {anzahlung}", std::nullopt},
        {"intro_angebot", "{anrede}", std::nullopt},
        {"vorlage:geburtstag:text", "{zahlung_block}", "unbekannter Platzhalter: {zahlung_block}"},
        {"vorlage:zahlung:text", "{zahlung_block}", std::nullopt},
        {"vorlage:_zahlung_nk:text", "{zahlung_block}", std::nullopt},
        {"angebot", "{x} {", KLAMMERN},
        {"angebot", "", std::nullopt},
        {"angebot", "ohne Platzhalter", std::nullopt},
        {"angebot", "{ü} {z}", "unbekannter Platzhalter: {z}, {ü}"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(pruefen(f.key, f.text), f.ergebnis) << f.key << " " << f.text;
}

TEST(Textvorlagen, ErlaubtePlatzhalterDerNachrichten) {
    for (const auto& k : textvorlagen::alle_schluessel()) {
        if (!k.starts_with("vorlage:")) continue;
        // A copy, because birthday templates get the same names less zahlung_block, whose absence
        // the table above also tests.
        auto erwartet = textvorlagen::NACHRICHT_FELDER;
        if (k.starts_with("vorlage:geburtstag")) erwartet.erase("zahlung_block");
        EXPECT_EQ(textvorlagen::erlaubte_platzhalter(k), erwartet) << k;
    }
    // a placeholder of one language's built-in text is allowed in all three
    std::set<std::string> alle;
    for (const auto& l : i18n::SPRACHEN) {
        // Collects the names from each language's text; the union is then the allowed set, so a
        // translation may use a name that only another language has.
        const auto namen = textvorlagen::platzhalter(i18n::standard(l, "v_vgl"));
        alle.insert(namen->begin(), namen->end());
    }
    EXPECT_EQ(textvorlagen::erlaubte_platzhalter("v_vgl"), alle);
    EXPECT_EQ(textvorlagen::platzhalter("{a} {b:.2f} {a} {}"), (std::set<std::string>{"a", "b"}));
}
