// The program's own dictionaries cover every German text of the templates and every flash
// message of the code, in English and in Dutch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "language/ui_texte.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"
#include "tests/hilfe/datei.hpp"
#include "tests/hilfe/pfade.hpp"
#include "tests/language/ui_sprache/hilfe.hpp"

namespace fs = std::filesystem;

namespace {

using testhilfe::lesen;

// Searches subfolders too; the ending includes the dot, as in ".html". The iterator throws if the
// folder does not exist, so a caller that is unsure checks first.
std::vector<fs::path> dateien(const fs::path& ordner, const std::string& endung) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(ordner))
        if (e.is_regular_file() && e.path().extension() == endung) out.push_back(e.path());
    // Directory order is unspecified; sorting keeps the failure lists the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

struct EchteWoerterbuecher : ::testing::Test {
    // Runs before each test of the fixture, so the lookups do not depend on a folder that another
    // test has set.
    void SetUp() override { ui_sprache::woerterbuch_ordner(ui_test::echte_woerterbuecher()); }
};

// A literal of template code that a reader sees (a label, not a name or a key).
bool ist_anzeigetext(const std::string& s) {
    // The text must start with a capital and contain none of the characters typical of paths, keys
    // and markup. "Offen" passes, while "gaeste" and "Foto_1" do not.
    static const text::Regex anzeige("^[A-ZÄÖÜ][^_/=<>{}%#]*$");
    // Two letters in a row are required as well, so "A4" or a single letter is not taken for a
    // label.
    static const text::Regex wort("[A-Za-zÄÖÜäöüß]{2}");
    return anzeige.match(s) && wort.search(s);
}

// Gathers the visible texts of each template from its markup and from the literals in its template
// code, then looks each one up in both dictionaries.
TEST_F(EchteWoerterbuecher, JederVorlagentextHatEnglischUndNiederlaendisch) {
    // Misses are collected instead of failing at once, so one run lists them all with file and
    // language.
    std::string fehlt;
    size_t gezaehlt = 0;
    for (const fs::path& p : dateien(fs::path(testhilfe::quelle()) / "templates", ".html")) {
        const std::string q = lesen(p);
        std::set<std::string> texte;
        // A set for each file: a text repeated within one template is counted and reported once,
        // but again for another template.
        for (const std::string& t : ui_sprache::texte(q)) texte.insert(t);
        // literals of expressions that the loader translates
        static const text::Regex code("(\\{\\{.*?\\}\\}|\\{%.*?%\\}|\\{#.*?#\\})", text::DOTALL);
        // The replacement function is used here only to visit the literals. The callback returns
        // nullopt, so nothing is replaced, and the resulting text is dropped.
        for (const text::Match& m : code.finditer(q))
            ui_sprache::literale_ersetzen(m.group(0),
                                          [&](const std::string& k) -> std::optional<std::string> {
                                              if (ist_anzeigetext(k)) texte.insert(k);
                                              return std::nullopt;
                                          });
        for (const std::string& t : texte) {
            ++gezaehlt;
            for (const char* l : {"en", "nl"})
                if (!ui_sprache::woerterbuch(l).finde(t))
                    fehlt += p.filename().string() + " [" + l + "] " + t + "\n";
        }
    }
    // Guards against an empty search: with no templates or texts found, the list of misses would
    // be empty and the test would pass for nothing.
    EXPECT_GT(gezaehlt, 50u);
    EXPECT_EQ(fehlt, "");
}

// The counterpart to the coverage test: literals that fail ist_anzeigetext must not be found in
// either dictionary.
TEST_F(EchteWoerterbuecher, KeinCodeLiteralWirdUebersetzt) {
    // A name in template code (endpoint, category, key) that is a dictionary key would be
    // rewritten by the loader and break the page.
    std::string falsch;
    for (const fs::path& p : dateien(fs::path(testhilfe::quelle()) / "templates", ".html")) {
        const std::string q = lesen(p);
        // Only output expressions are searched here, not statements or comments. DOTALL lets an
        // expression run over several lines, and the lazy match ends at the first closing braces.
        static const text::Regex code("\\{\\{.*?\\}\\}", text::DOTALL);
        for (const text::Match& m : code.finditer(q))
            ui_sprache::literale_ersetzen(
                m.group(0), [&](const std::string& k) -> std::optional<std::string> {
                    // The condition is the reverse of the one above. A lower-case endpoint name
                    // such as 'gaeste' is checked here, a label such as 'Offen' is left to the
                    // coverage test.
                    if (!ist_anzeigetext(k))
                        for (const char* l : {"en", "nl"})
                            if (ui_sprache::woerterbuch(l).finde(k))
                                falsch += p.filename().string() + " [" + l + "] " + k + "\n";
                    return std::nullopt;
                });
    }
    EXPECT_EQ(falsch, "");
}

// Feeds each translation back into hinweis for the same language and expects it to come out
// unchanged.
TEST_F(EchteWoerterbuecher, UebersetzungenBleibenBeimNachuebersetzenStehen) {
    // Finished pages pass the message translation once more: a translation must not be
    // a German text that translates on.
    std::string falsch;
    // Entries with the placeholder {} are skipped, as they are patterns and not finished messages.
    // A hit is reported as a chain of key, translation and second translation, which shows the
    // entry that has to change.
    for (const char* l : {"en", "nl"})
        for (const auto& [k, v] : ui_sprache::woerterbuch(l).eintraege())
            if (v.find("{}") == std::string::npos && ui_sprache::hinweis(v, l) != v)
                falsch += std::string("[") + l + "] " + k + " -> " + v + " -> " +
                          ui_sprache::hinweis(v, l) + "\n";
    EXPECT_EQ(falsch, "");
}

// ---- flash messages in the code ----

// End of the C++ string or character literal that starts at i.
size_t literal_ende(const std::string& s, size_t i) {
    // The opening character decides what closes the literal, so a double quote inside a character
    // literal does not end it. A backslash skips the character after it: for "a\"b" starting at 0
    // the result is 6, one past the last quote.
    const char q = s[i];
    for (size_t k = i + 1; k < s.size(); ++k) {
        if (s[k] == '\\')
            ++k;
        else if (s[k] == q)
            return k + 1;
    }
    // An unclosed literal reaches to the end of the text, so callers always move forward.
    return s.size();
}

// Expects the literal with its quotes and returns the text between them. An escaped n or t becomes
// the control character; after any other backslash the next character is taken as it is.
std::string literal_wert(std::string_view roh) {
    std::string out;
    // Written as k + 1 < size so that the closing quote is left out and the unsigned size is never
    // reduced below zero.
    for (size_t k = 1; k + 1 < roh.size(); ++k) {
        // The escaped character must still lie before the closing quote, which is the reason for k
        // + 2.
        if (roh[k] == '\\' && k + 2 < roh.size()) {
            const char c = roh[++k];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += roh[k];
        }
    }
    return out;
}

// Splits at `trenner` outside brackets and literals.
std::vector<std::string> teilen(const std::string& s, char trenner) {
    // Starts with one empty part, so the result has at least one element and taking [0] is valid
    // even for empty input.
    std::vector<std::string> out(1);
    int tiefe = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            // Literals are copied as a block, so a separator or bracket inside them neither splits
            // nor changes the depth. For example, "a, b" + f(x, y), "ok" split at the comma gives
            // two parts, the first ending after f(x, y).
            const size_t e = literal_ende(s, i);
            out.back() += s.substr(i, e - i);
            // One before the end, because the loop adds one itself.
            i = e - 1;
            continue;
        }
        if (c == '(' || c == '[' || c == '{') ++tiefe;
        if (c == ')' || c == ']' || c == '}') --tiefe;
        // The separator itself is dropped; blanks around it stay in the parts.
        if (c == trenner && tiefe == 0) {
            out.emplace_back();
            continue;
        }
        out.back() += c;
    }
    return out;
}

// The texts one operand can give: adjacent literals as one text, a choice between two
// literals as both, anything else as a sample value ("1", which also fits the singular
// forms that such a choice makes).
std::vector<std::string> moeglichkeiten(std::string op) {
    // The parts from teilen still carry the blanks around the plus sign, and the patterns below
    // are anchored at both ends.
    op = std::string(text::strip(op));
    // Allows escaped quotes inside a literal and white space, line breaks included, between
    // literals, as long messages are spread over several source lines.
    static const text::Regex nur_literale("^(\"(?:[^\"\\\\]|\\\\.)*\"\\s*)+$");
    static const text::Regex ein_literal("\"(?:[^\"\\\\]|\\\\.)*\"");
    if (nur_literale.match(op)) {
        // Joined without anything between them, as the language joins adjacent literals.
        std::string t;
        for (const text::Match& m : ein_literal.finditer(op)) t += literal_wert(m.group(0));
        return {t};
    }
    // Matches only a choice in its own brackets whose two results are plain literals; the
    // condition before the question mark may be anything. (n == 1 ? " Buchung" : " Buchungen")
    // gives both words as separate forms.
    static const text::Regex wahl(
        "^\\(.*\\?\\s*(\"(?:[^\"\\\\]|\\\\.)*\")\\s*:\\s*(\"(?:[^\"\\\\]|\\\\.)*\")\\s*\\)$",
        text::DOTALL);
    if (const auto m = wahl.match(op))
        return {literal_wert(m->group(1)), literal_wert(m->group(2))};
    // A literal wrapped in std::string(...), as needed to start a concatenation, counts as its
    // text and not as a sample value.
    static const text::Regex string_huelle("^std::string\\((\"(?:[^\"\\\\]|\\\\.)*\")\\)$");
    if (const auto m = string_huelle.match(op)) return {literal_wert(m->group(1))};
    return {"1"};
}

// Every message that the code hands to a flash function as text: its possible forms.
std::vector<std::pair<std::string, std::string>> meldungen_im_code() {
    // Pairs of source file name and message form; the file name is used only to report a miss.
    std::vector<std::pair<std::string, std::string>> out;
    // The lookbehind rejects longer names that merely end in one of the two words. A qualified
    // call such as kern::flash( still matches, because a colon is no word character.
    static const text::Regex aufruf("(?<![\\w])(flash|ablehnen)\\(");
    for (const char* ordner :
         {"core", "launcher", "language", "guests", "pricing", "payments", "bookings",
          "calendar_view", "mail", "layout", "documents", "calendar_feeds", "cashbook",
          "housekeeping", "statistics", "annual", "setup", "backup", "takeover"}) {
        const fs::path o = fs::path(testhilfe::quelle()) / ordner;
        // A listed folder that is absent is passed over, since dateien would throw on it.
        if (!fs::exists(o)) continue;
        for (const fs::path& p : dateien(o, ".cpp")) {
            const std::string s = lesen(p);
            for (const text::Match& m : aufruf.finditer(s)) {
                // the call's arguments up to the matching bracket
                int tiefe = 1;
                // The match has already consumed the opening bracket, so the depth starts at 1 and
                // the search begins right behind it.
                size_t i = m.end();
                for (; i < s.size() && tiefe > 0; ++i) {
                    if (s[i] == '"' || s[i] == '\'')
                        i = literal_ende(s, i) - 1;
                    else if (s[i] == '(')
                        ++tiefe;
                    else if (s[i] == ')')
                        --tiefe;
                }
                // The loop stops one past the closing bracket, which is cut off here. In
                // flash("a)", "ok") the arguments start at 6 and i ends at 17, so 10 characters
                // remain; the bracket inside the literal was skipped.
                const std::string args = s.substr(m.end(), i - 1 - m.end());
                // Only the first argument is the message; the comma inside a literal or a nested
                // call does not end it.
                const std::string erstes = teilen(args, ',')[0];
                // Without a quote there is no text to read here. This also drops declarations,
                // whose first parameter has no literal. Messages built before the call are listed
                // by hand in the test below.
                if (erstes.find('"') == std::string::npos) continue;  // a variable
                // Begins with one empty form, because each operand multiplies the list and an
                // empty list would stay empty. "Kaution bei " + std::to_string(n) + (n == 1 ? "
                // Buchung" : " Buchungen") grows from 1 form to 1, 1 and then 2: "Kaution bei 1
                // Buchung" and "Kaution bei 1 Buchungen".
                std::vector<std::string> formen = {""};
                for (const std::string& op : teilen(erstes, '+')) {
                    std::vector<std::string> neu;
                    for (const std::string& f : formen)
                        for (const std::string& w : moeglichkeiten(op)) neu.push_back(f + w);
                    formen = std::move(neu);
                }
                for (const std::string& f : formen) out.emplace_back(p.filename().string(), f);
            }
        }
    }
    return out;
}

// Checks the messages read from the source together with finished samples, each through hinweis,
// the same function that translates in the program. A new message built outside the flash call
// needs a sample in this list.
TEST_F(EchteWoerterbuecher, JedeFlashMeldungHatEnglischUndNiederlaendisch) {
    auto meldungen = meldungen_im_code();
    // Makes sure that the search of the source found calls at all before the samples are added.
    EXPECT_GT(meldungen.size(), 10u);
    // messages put together before the call, as the code builds them
    for (const char* m : {
             "Einnahme gespeichert.",
             "Einnahme gespeichert (mit Beleg).",
             "Ausgabe gespeichert.",
             "Ausgabe gespeichert (mit Beleg).",
             "Kredit gespeichert – wird ab jetzt jeden Monat am 31. automatisch eingetragen.",
             "Eintrag gespeichert – wird ab jetzt jeden Monat am 5. automatisch eingetragen.",
             "Beleg „Brief.docx“ nicht gespeichert – erlaubt sind PDF und Bilder.",
             "Beleg an „Strom“ vom 05.03.2024 angehängt.",
             "Sprache auf 🇳🇱 Nederlands umgestellt.",
             "Sprache auf 🇬🇧 English (US) umgestellt – 2 Dokumente in der neuen Sprache neu "
             "erstellt (Nummern unverändert).",
             "Sprache auf 🇩🇪 Deutsch umgestellt – 1 Dokument in der neuen Sprache neu erstellt "
             "(Nummern unverändert).",
             "Kaution auf 1.200,00 € erhöht – 400,00 € sind bereits bezahlt, 800,00 € offen. "
             "Unter „Zahlungen“ können Sie eine Zahlungserinnerung schicken.",
             "Kaution auf 1.200,00 € erhöht – 1.200,00 € offen. Unter „Zahlungen“ können Sie "
             "eine Zahlungserinnerung schicken.",
             "Kaution bei 1 Buchung angepasst: #12 Jan Smit 400,00 € → 520,00 €",
             "Kaution bei 3 Buchungen angepasst: #12 Jan Smit 400,00 € → 520,00 €; #13 Eva "
             "Ek 400,00 € → 450,00 €",
             "#12 Jan Smit: ungültige Zahl",
             "#12 Jan Smit: Strom – Endstand kleiner als Anfangsstand",
             "#12 Jan Smit: Wasser – Endstand kleiner als Anfangsstand",
             "Die Import-Vorschau ist abgelaufen. Bitte die Datei erneut hochladen.",
             "Ungültiges Datum: „32.13.2025“.",
             "Teilzahlung 300,00 € am 15.02.2024 erfasst (Miete: 1.050,00 € von 1.000,00 € "
             "bezahlt, vollständig bezahlt ✓). Achtung: 50,00 € mehr als fällig – richtige "
             "Zahlung (Vorauszahlung/Miete) gewählt?",
             "Teilzahlung 100,00 € am 01.03.2024 erfasst (Nebenkosten-Vorauszahlung: 100,00 € "
             "von 500,00 € bezahlt, noch offen 400,00 €).",
             "Teilzahlung 300,00 € am 01.03.2024 erfasst (Anzahlung: 300,00 € von 300,00 € "
             "bezahlt, vollständig bezahlt ✓).",
             "Teilzahlung 10,00 € am 01.03.2024 erfasst (Restzahlung: 10,00 € von 150,00 € "
             "bezahlt, noch offen 140,00 €).",
             "Teilzahlung 500,00 € vom 01.03.2024 gelöscht – Zahlung ist wieder offen.",
             "Teilzahlung 5,00 € vom 01.03.2024 gelöscht.",
             "Nebenkosten von Buchung #7 als erledigt markiert.",
             "Nebenkosten von Buchung #7 wieder als offen markiert.",
             "Anzahlung von Buchung #999 als bezahlt am 01.02.2024 vermerkt.",
             "Restzahlung von Buchung #1 gelöscht – wieder offen. 2 Teilzahlung(en) entfernt.",
             "Tunnel läuft: https://haus.ngrok.app – Domain wurde automatisch eingetragen.",
             "Tunnel läuft: https://haus.ngrok.app",
             "Tunnel gestartet: https://haus.ngrok.app – Domain wurde automatisch eingetragen.",
             "Tunnel gestartet: https://haus.ngrok.app",
             "Buchungsbestätigung R-2025-001 mit AGB an zwei@example.org gesendet. Kopie im "
             "Ordner „Sent“ abgelegt. Vom Mail-Server nicht angenommen: gast@example.org.",
             "Angebot A-2025-001 an a@x.de gesendet. (Kopie im Gesendet-Ordner konnte nicht "
             "abgelegt werden.) Vom Mail-Server nicht angenommen: b@x.de, c@x.de.",
             "Housekeeping-Liste von v@x.de an a@x.de gesendet (eigenes PDF). Vom Mail-Server "
             "nicht angenommen: b@x.de.",
             "Housekeeping-Liste von v@x.de an a@x.de gesendet. Kopie im Ordner „Sent“ "
             "abgelegt. Vom Mail-Server nicht angenommen: b@x.de.",
             "E-Mail an chef@example.org gesendet (2 Erinnerungen). Vom Mail-Server nicht "
             "angenommen: alt@example.org.",
             "E-Mail an chef@example.org gesendet. Vom Mail-Server nicht angenommen: "
             "alt@example.org.",
             "Tunnel gestartet",
             "Tunnel gestartet – Domain wurde automatisch eingetragen.",
             "Kein ngrok-Authtoken eingetragen.",
             "ngrok.exe nicht gefunden – bitte in den Programmordner legen (siehe Anleitung).",
             "ngrok wurde unerwartet beendet.",
             "Es ist kein Authtoken eingetragen. (ERR_NGROK_4018)",
             "Diese Domain gehört nicht zu Ihrem Konto. Bitte das Feld „ngrok-Domain“ leeren – "
             "das Programm trägt die richtige Domain automatisch ein. (ERR_NGROK_15002)",
             "Der Kalender ist aus dem Internet erreichbar – Micazu kann ihn abrufen.",
             "Antwort ist kein Kalender (evtl. Hinweisseite von ngrok).",
             "Nicht erreichbar (Could not resolve host: haus.ngrok.app).",
             "Haus Sonne – Link für den Channelmanager: Kalender erreichbar – 1 Belegung gefunden.",
             "Haus Sonne – iCal-Link vom Channelmanager: Kalender erreichbar – 0 Belegungen "
             "gefunden.",
             "Haus Sonne – iCal-Link vom Channelmanager: Kein Link eingetragen.",
             "Haus Sonne – Link für den Channelmanager: Nicht erreichbar (The requested URL "
             "returned error: 404).",
             "Haus Sonne – Link für den Channelmanager: Der Link liefert keinen Kalender, sondern "
             "eine Webseite. Ist die Datei für „jeden mit dem Link“ freigegeben? (Antwort beginnt "
             "mit: „ <html> <body>…“)",
         })
        meldungen.emplace_back("(zusammengesetzt)", m);
    // An unchanged message counts as untranslated. A translation that reads exactly like the
    // German text would therefore be reported too.
    std::string fehlt;
    for (const auto& [datei, m] : meldungen)
        for (const char* l : {"en", "nl"})
            if (ui_sprache::hinweis(m, l) == m) fehlt += datei + " [" + l + "] " + m + "\n";
    EXPECT_EQ(fehlt, "");
}

// A key given twice keeps only its last text without a word, so one of two translations is silently
// lost.
struct Schluessel : nlohmann::json_sax<nlohmann::json> {
    // Depth of open objects and arrays; it is 1 while the keys of the outermost object are read.
    int tiefe = 0;
    std::set<std::string> gesehen;
    std::string doppelt;
    // The value callbacks ignore what they get; returning true tells the parser to go on.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return ++tiefe, true; }
    bool end_object() override { return --tiefe, true; }
    // Arrays count as well, so keys of objects inside an array lie deeper than 1.
    bool start_array(std::size_t) override { return ++tiefe, true; }
    bool end_array() override { return --tiefe, true; }
    bool key(string_t& k) override {
        // Only top-level keys are compared, so nested objects may use the same key again. insert
        // reports false in second when the key was already there, and each repeat adds one line.
        if (tiefe == 1 && !gesehen.insert(k).second) doppelt += k + "\n";
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        // Ends the parse, so sax_parse returns false and the test fails with the file's name.
        return false;
    }
};

// Reads the files as a stream of events, since a parsed object would no longer show the repeated
// key.
TEST_F(EchteWoerterbuecher, KeinSchluesselStehtZweimal) {
    for (const char* l : {"en.json", "nl.json"}) {
        // A new handler for each file, because both files are expected to share their German keys.
        Schluessel s;
        std::ifstream in(ui_test::echte_woerterbuecher() / l);
        // A file that is missing or empty fails here too, since empty input is no valid JSON.
        ASSERT_TRUE(nlohmann::json::sax_parse(in, &s)) << l;
        EXPECT_EQ(s.doppelt, "") << l;
    }
}

}  // namespace
