// Template sources and HTML into another language: which texts are offered, what stays.
#include <gtest/gtest.h>

#include "language/ui_texte.hpp"
#include "tests/language/ui_sprache/hilfe.hpp"

using ui_sprache::bearbeiten;
using ui_sprache::texte;

namespace {

// The shared dictionary, with some entries there for edge cases: "Leer" has an empty translation,
// "Apostroph" has one containing a quote, and "angebot" would show at once if an operand of a
// comparison were translated.
const std::map<std::string, std::string> WB = {
    {"Gäste", "Guests"},
    {"Neuer Gast", "New guest"},
    {"Suchen …", "Search …"},
    {"Name", "Naam"},
    {"Offen", "Open"},
    {"angebot", "offer"},
    {"Bestätigt", "Confirmed"},
    {"Gast's Liste", "Guest's list"},
    {"Leer", ""},
    {"Zahlungen fällig", "Payments due"},
    {"Tag", "Day"},
    {"Titel", "Title"},
    {"Nacht", "Night"},
    {"Apostroph", "Guest's"},
};

// One source and its expected result. literale is handed to bearbeiten as its third argument; when
// true, single-quoted strings inside {{ }} and the text of the titel block are offered as well.
struct Fall {
    const char* name;
    std::string quelle;
    bool literale;
    std::string erwartet;
};

// Covers which parts of a source are looked up and which stay. The rim of a text is kept and its
// inner whitespace collapsed: "\n  Gäste:  " is asked as "Gäste" and comes back as "\n  Guests:
// ", while "Neuer\n   Gast" is asked as "Neuer Gast". Template code and character references split
// a text into pieces that are looked up separately, so "Neuer&nbsp;Gast" finds no entry.
TEST(Quelltext, TexteAttributeUndVorlagencode) {
    // Operands of ==, != and in, and subscript keys, must stay: with x holding "angebot", a
    // translated 'offer' would turn x == 'angebot' false. A translation containing an apostrophe
    // is not used in a literal, since it would close the quotes early. An empty translation
    // empties a text between tags but leaves a literal as it is.
    const std::vector<Fall> faelle = {
        {"ohne Tags bleibt alles", "Gäste {{ x }} Gäste", false, "Gäste {{ x }} Gäste"},
        {"Text zwischen Tags, Rand bleibt", "<p>\n  Gäste:  </p>", false, "<p>\n  Guests:  </p>"},
        {"Leerraum im Kern wird zusammengezogen", "<b>Neuer\n   Gast</b>", false,
         "<b>New guest</b>"},
        {"Zeichenreferenz trennt Stücke", "<b>Neuer&nbsp;Gast</b>", false,
         "<b>Neuer&nbsp;Gast</b>"},
        {"Vorlagencode trennt und kommt zurück",
         "<td>{{ g.name }} Tag{% if n %} Nacht{% endif %}</td>", false,
         "<td>{{ g.name }} Day{% if n %} Night{% endif %}</td>"},
        {"Tags im Vorlagencode zählen nicht", "<i>{{ '<b>' }}Tag</i>", false,
         "<i>{{ '<b>' }}Day</i>"},
        {"leere Übersetzung ersetzt den Text", "<p>Leer</p>", false, "<p></p>"},
        {"fünf Attribute, doppelte Anführung",
         "<input placeholder=\"Suchen …\" title=\"Titel\" aria-label=\"Gäste\" alt='Gäste' "
         "value=\"Gäste\" data-titel=\"Tag\" data-title=\"Tag\">",
         false,
         "<input placeholder=\"Search …\" title=\"Title\" aria-label=\"Guests\" alt='Gäste' "
         "value=\"Gäste\" data-titel=\"Day\" data-title=\"Day\">"},
        {"script, style, textarea unberührt",
         "<script>x = '<b>Gäste</b>';</script><STYLE>b{content:'Gäste'}</STYLE>"
         "<textarea name=\"t\">Gäste</textarea><p>Gäste</p>",
         false,
         "<script>x = '<b>Gäste</b>';</script><STYLE>b{content:'Gäste'}</STYLE>"
         "<textarea name=\"t\">Gäste</textarea><p>Guests</p>"},
        {"nur ganze Tagnamen sind Blöcke", "<scripts>Gäste</scripts><b xtitle=\"Tag\">Tag</b>",
         false, "<scripts>Guests</scripts><b xtitle=\"Tag\">Day</b>"},
        {"textarea mit Attributen", "<textarea rows=\"3\" title=\"Tag\">Tag</TEXTAREA> <i>Tag</i>",
         false, "<textarea rows=\"3\" title=\"Tag\">Tag</TEXTAREA> <i>Day</i>"},
        {"script ohne Ende ist gewöhnlicher Text", "<script src=x><p>Gäste</p>", false,
         "<script src=x><p>Guests</p>"},
        {"Text direkt vor einem Block bleibt", "<p>Gäste<script>1</script>Gäste</p>", false,
         "<p>Gäste<script>1</script>Gäste</p>"},
        {"Literale nur mit Schalter", "<p>{{ 'Offen' }}</p>", false, "<p>{{ 'Offen' }}</p>"},
        {"Literal übersetzt", "<p>{{ x or 'Offen' }}</p>", true, "<p>{{ x or 'Open' }}</p>"},
        {"Literal auch in script", "<script>a='{{ 'Offen' }}'</script>", true,
         "<script>a='{{ 'Open' }}'</script>"},
        {"Vergleiche bleiben",
         "{{ x == 'angebot' }}{{ 'angebot' == x }}{{ x in 'angebot' }}{{ x !='angebot' }}", true,
         "{{ x == 'angebot' }}{{ 'angebot' == x }}{{ x in 'angebot' }}{{ x !='angebot' }}"},
        {"Vergleiche mit beliebigem Leerraum bleiben",
         "{{ x ==  'angebot' }}{{ 'angebot'\n== x }}{{ 'angebot' in x }}{{ d['angebot'] }}", true,
         "{{ x ==  'angebot' }}{{ 'angebot'\n== x }}{{ 'angebot' in x }}{{ d['angebot'] }}"},
        {"doppelte Anführungszeichen bleiben", "{{ \"Offen\" ~ 'Offen' }}", true,
         "{{ \"Offen\" ~ 'Open' }}"},
        {"Apostroph, leer, einzeln, unbekannt bleiben",
         "{{ 'Gast\\'s Liste' ~ 'Leer' ~ 'a' ~ '' ~ 'Fremd' }}", true,
         "{{ 'Gast\\'s Liste' ~ 'Leer' ~ 'a' ~ '' ~ 'Fremd' }}"},
        {"Übersetzung mit Apostroph bleibt deutsch", "{{ 'Apostroph' }}", true,
         "{{ 'Apostroph' }}"},
        {"Anweisungen und Kommentare nie", "{% set t = 'Offen' %}{# 'Offen' #}{{ t }}", true,
         "{% set t = 'Offen' %}{# 'Offen' #}{{ t }}"},
        {"Großschreibung der Attributnamen zählt", "<a TITLE=\"Tag\">Tag</a>", false,
         "<a TITLE=\"Tag\">Day</a>"},
    };
    const auto fn = ui_test::tabelle(WB);
    for (const Fall& f : faelle)
        EXPECT_EQ(bearbeiten(f.quelle, fn, f.literale), f.erwartet) << f.name;
}

TEST(Quelltext, NachEinemVergleichWirdDasNaechsteLiteralAngeboten) {
    // the quotes of a passed-over operand never pair with those of the next literal
    std::vector<std::string> angeboten;
    // If the closing quote of 'angebot' were taken as an opening one, it would pair with the quote
    // before Offen, and " else " would be offered as a text.
    const std::string q = "{{ 'Gültig bis' if d.art == 'angebot' else 'Offen' }}";
    const std::string r = bearbeiten(
        q,
        [&](const std::string& k) -> std::optional<std::string> {
            // Records each question, answered or not, so the test sees what was offered as well as
            // what changed.
            angeboten.push_back(k);
            return k == "Offen" ? std::optional<std::string>("Open") : std::nullopt;
        },
        true);
    EXPECT_EQ(r, "{{ 'Gültig bis' if d.art == 'angebot' else 'Open' }}");
    // 'Gültig bis' was offered and stayed only for want of an answer; 'angebot' was never asked
    // for.
    EXPECT_EQ(angeboten, (std::vector<std::string>{"Gültig bis", "Offen"}));
    // a stretch the engine cannot read stays as it is
    EXPECT_EQ(bearbeiten("<p>{{ 'Offen }}</p>", ui_test::tabelle(WB), true), "<p>{{ 'Offen }}</p>");
}

TEST(Quelltext, SeitentitelUndBriefInDerSpracheDesDokuments) {
    // In a title, an expression within the text becomes {} in the key. "Buchung #{{ b }}
    // bearbeiten" is asked as "Buchung #{} bearbeiten", and the answer "Edit booking #{}" gets the
    // expression back in place of the braces. The ending " – Tavelund" is not part of the key.
    const auto fn = ui_test::tabelle({{"Buchungen", "Bookings"},
                                      {"Buchung #{} bearbeiten", "Edit booking #{}"},
                                      {"Neue Buchung", "New booking"},
                                      {"Gäste", "Guests"},
                                      {"Offen", "Open"}});
    // An element with its own lang attribute is passed over whole, nested elements and literals
    // included, because its content follows the document's language and not the interface's. The
    // lang on <html> is the exception; otherwise nothing on a page would be translated.
    const std::vector<Fall> faelle = {
        {"Titel ohne Tag", "{% block titel %}Buchungen – Tavelund{% endblock %}<p>Gäste</p>", true,
         "{% block titel %}Bookings – Tavelund{% endblock %}<p>Guests</p>"},
        {"Titel mit Ausdruck und Zweigen",
         "{% block titel %}{% if b %}Buchung #{{ b }} bearbeiten{% else %}Neue Buchung"
         "{% endif %} – Tavelund{% endblock %}",
         true,
         "{% block titel %}{% if b %}Edit booking #{{ b }}{% else %}New booking"
         "{% endif %} – Tavelund{% endblock %}"},
        {"Titel nur beim Laden", "{% block titel %}Buchungen{% endblock %}", false,
         "{% block titel %}Buchungen{% endblock %}"},
        {"Element mit lang bleibt samt Code",
         "<p>Gäste</p><section lang=\"{{ L }}\"><div><p>Gäste</p></div>{{ 'Offen' }}</section>"
         "<p>{{ 'Offen' }}</p>",
         true,
         "<p>Guests</p><section lang=\"{{ L }}\"><div><p>Gäste</p></div>{{ 'Offen' }}</section>"
         "<p>{{ 'Open' }}</p>"},
        {"html lang ist die Seite", "<html lang=\"de\"><p>Gäste</p></html>", true,
         "<html lang=\"de\"><p>Guests</p></html>"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(bearbeiten(f.quelle, fn, f.literale), f.erwartet) << f.name;
}

TEST(Quelltext, AusdrueckeInTextenWerdenFuerIhreWerteMarkiert) {
    // The callback receives the whole expression with its braces and returns what replaces it;
    // square brackets make the places easy to see.
    const auto markiert = [](const std::string& code) { return "[" + code + "]"; };
    const std::string q =
        "{% block titel %}{{ t }} – Tavelund{% endblock %}<p title=\"{{ a }}\">{{ b }} x</p>"
        "<a href=\"{{ c }}\" data-x=\"{{ d }}\">{% if e %}{{ f }}{% endif %}</a>"
        "<script>{{ g }}</script><i lang=\"{{ L }}\">{{ h }}</i>";
    // The empty table answers nothing, so the marks are the only change. Expressions in visible
    // text, in the page title and in a title attribute are marked. Those in href, data-x, script,
    // the lang attribute and the element carrying it are not.
    EXPECT_EQ(bearbeiten(q, ui_test::tabelle({}), true, markiert),
              "{% block titel %}[{{ t }}] – Tavelund{% endblock %}<p title=\"[{{ a }}]\">[{{ b }}] "
              "x</p><a href=\"{{ c }}\" data-x=\"{{ d }}\">{% if e %}[{{ f }}]{% endif %}</a>"
              "<script>{{ g }}</script><i lang=\"{{ L }}\">{{ h }}</i>");
}

TEST(Quelltext, OhneAntwortBleibtDieQuelleZeichengleich) {
    // Mixes doctype, attribute, expressions, branches, a comment, a style block and character
    // references, so that anything taken apart and put back wrongly shows as a difference.
    const std::string q =
        "<!doctype html>\n<p title=\"{{ t }}\">A {{ a }} b {% if x %}<b>cd</b>{% endif %}</p>"
        "{# Kommentar #}<style>p{}</style>&amp; ok <i>Gäste &#8211; Gäste</i>";
    size_t gefragt = 0;
    EXPECT_EQ(bearbeiten(
                  q,
                  [&](const std::string&) -> std::optional<std::string> {
                      ++gefragt;
                      return std::nullopt;
                  },
                  true),
              q);
    // Guards against an empty success: the source would also come back unchanged if no text had
    // been recognised.
    EXPECT_GT(gefragt, 0u);
    EXPECT_EQ(bearbeiten("nur Text, kein Tag",
                         [&](const std::string&) -> std::optional<std::string> {
                             // Reaching the callback at all is the failure here; a source without
                             // tags must come back before any lookup.
                             ADD_FAILURE() << "ohne Tags wird nichts angeboten";
                             return std::nullopt;
                         }),
              "nur Text, kein Tag");
}

TEST(Quelltext, FremdeMarkeImTextIstEinFehler) {
    // Joined from pieces on purpose: a plain C string would end at the first NUL, and "\03" in one
    // literal would be read as a single octal character.
    const std::string q = std::string("<p>a") + '\0' + "3" + '\0' + "</p>{{ x }}";
    // A number between two NUL bytes in the source is refused with an exception and not passed
    // through as text.
    EXPECT_THROW(bearbeiten(q, ui_test::tabelle({})), std::runtime_error);
}

// Fixes the order and the selection of the offered texts. Texts between tags come first and
// attributes after them, so "Zum Gast" is last although it stands first in its source. Repeats are
// kept, as with "Gäste" twice.
TEST(Quelltext, TexteInDerReihenfolgeDesAnbietens) {
    // Pieces with nothing to translate are left out: "1 &amp; 2" has no letters and "x" is a
    // single one. Punctuation at the rim is cut off, so "(Öffnen)" is listed as "Öffnen". The
    // contents of a textarea and string literals are not listed.
    const std::vector<std::pair<std::string, std::vector<std::string>>> faelle = {
        {"", {}},
        {"<p>1 &amp; 2</p><p>{{ x }}</p>", {}},
        {"<a title=\"Zum Gast\" href=\"/\">Gäste</a> <b>Gäste</b>", {"Gäste", "Gäste", "Zum Gast"}},
        {"<h1>Neuer Gast:</h1><textarea>Notiz</textarea><p title=\"Hilfe\">(Öffnen)</p>",
         {"Neuer Gast", "Öffnen", "Hilfe"}},
        {"<p>Zahlungen\n\t fällig · {{ n }} offen</p>", {"Zahlungen fällig", "offen"}},
        {"<p>x{{ 'Literal' }}</p>", {}},
    };
    for (const auto& [q, erwartet] : faelle) EXPECT_EQ(texte(q), erwartet) << q;
}

}  // namespace
