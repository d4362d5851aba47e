/*
 * Decides whether a visible text still holds German. The constructor loads the word lists and
 * indexes the dictionary keys once; befund() then only reads them. It evens out the white space,
 * blanks names and user data, and runs three checks: the whole text as a key, keys inside the
 * text, and single German words. The findings are joined in one string, keys in square and words
 * in angle brackets, and an empty string means nothing was found.
 */
#include "tests/language/rundgang/deutsch.hpp"

#include <algorithm>
#include <fstream>

#include "language/ui_texte.hpp"
#include "lib/text/unicode.hpp"

namespace rundgang {

namespace {

// A letter of a word: ASCII letters and every non-ASCII byte (umlauts, accents).
bool buchstabe(char c) {
    // std::isalpha is undefined for negative values, which a plain char can have for the bytes of
    // an umlaut.
    const auto b = static_cast<unsigned char>(c);
    return std::isalpha(b) || b >= 0x80;
}

std::vector<std::string> woerter(const std::string& s) {
    std::vector<std::string> out;
    std::string w;
    for (char c : s) {
        if (buchstabe(c)) {
            w += c;
        } else if (!w.empty()) {
            out.push_back(std::move(w));
            // A moved-from string has an unspecified content, so it is emptied before the next
            // word.
            w.clear();
        }
    }
    if (!w.empty()) out.push_back(std::move(w));
    return out;
}

// Lower case for ASCII and the German capitals.
std::string klein(const std::string& w) {
    std::string out;
    for (size_t i = 0; i < w.size(); ++i) {
        // A capital umlaut takes two bytes in UTF-8, so two are compared and the second is
        // skipped.
        if (w.compare(i, 2, "Ä") == 0) {
            out += "ä";
            ++i;
        } else if (w.compare(i, 2, "Ö") == 0) {
            out += "ö";
            ++i;
        } else if (w.compare(i, 2, "Ü") == 0) {
            out += "ü";
            ++i;
        } else {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(w[i])));
        }
    }
    return out;
}

// Expects one word per line and keeps each as written and in lower case. Entries with an
// apostrophe are left out, since woerter() splits there and could never look them up. A file that
// cannot be opened gives an empty set without an error, which is why the test checks for the files
// first.
std::unordered_set<std::string> liste(const std::string& datei) {
    std::unordered_set<std::string> out;
    std::ifstream f(datei);
    for (std::string z; std::getline(f, z);) {
        if (z.empty() || z.find('\'') != std::string::npos) continue;
        out.insert(z);
        out.insert(klein(z));
    }
    return out;
}

bool zwei_buchstaben(const std::string& s) {
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (std::isalpha(static_cast<unsigned char>(s[i])) &&
            std::isalpha(static_cast<unsigned char>(s[i + 1])))
            return true;
    return false;
}

// Starting with `leer` set drops leading white space, and the last loop drops the trailing blank:
// "  a\n b " becomes "a b".
std::string zusammenziehen(const std::string& s) {
    std::string out;
    bool leer = true;
    for (size_t i = 0; i < s.size(); ++i) {
        const bool nbsp = s.compare(i, 2, "\xC2\xA0") == 0;
        if (std::isspace(static_cast<unsigned char>(s[i])) || nbsp) {
            if (!leer) out += ' ';
            leer = true;
            if (nbsp) ++i;
        } else {
            out += s[i];
            leer = false;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

Pruefer::Pruefer(std::string sprache, std::vector<std::string> nutzerdaten)
    : sprache_(std::move(sprache)), nutzerdaten_(std::move(nutzerdaten)) {
    // A long value must go before a shorter one it contains: cutting "Seeblick" out of "Seeblick
    // Nord" first would leave "Nord" to be checked.
    std::sort(nutzerdaten_.begin(), nutzerdaten_.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    deutsch_ = liste("/usr/share/dict/ngerman");
    eigen_ = liste(sprache_ == "nl" ? "/usr/share/dict/dutch" : "/usr/share/dict/american-english");
    const ui_sprache::Woerterbuch& wb = ui_sprache::woerterbuch(sprache_);
    for (const auto& [k, v] : wb.eintraege()) {
        // Words used by the translations themselves are accepted, even if the German list has them
        // too.
        for (const std::string& w : woerter(v)) {
            erlaubt_.insert(w);
            erlaubt_.insert(klein(w));
        }
        // Pattern keys with "{}" cannot be found by a literal search; the check of the whole text
        // in befund() covers them.
        if (k == v || k.find("{}") != std::string::npos || !zwei_buchstaben(k)) continue;
        const auto ws = woerter(k);
        if (ws.empty()) continue;
        // a single word that the language itself has ("Hotel", "Start") proves nothing
        if (ws.size() == 1 && (eigen_.count(k) || eigen_.count(klein(k)) || k.size() < 4)) continue;
        // Keyed by the first word, so befund() compares only the keys that can start at a given
        // word.
        schluessel_[ws[0]].push_back(k);
    }
}

std::string Pruefer::befund(const std::string& roh) const {
    const std::string text = zusammenziehen(roh);
    std::string rest = text;
    // file names of documents are names, not sentences
    for (size_t e; (e = rest.find(".pdf")) != std::string::npos;) {
        // The name reaches back to the blank before it. A blank takes its place, so its neighbours
        // do not grow together into a new word.
        size_t a = e;
        while (a > 0 && rest[a - 1] != ' ') --a;
        rest.replace(a, e + 4 - a, " ");
    }
    // paths of the data folder are names, not sentences; checked before the data values are
    // blanked, since a temporary folder's name may hold one of them ("…/t-120345/…")
    if (const std::string pfad = text::stripped(rest);
        !pfad.empty() && pfad[0] == '/' && pfad.find(' ') == std::string::npos)
        return "";
    // The values must not be empty: an empty string is found at every position and this loop would
    // not end.
    for (const std::string& n : nutzerdaten_)
        for (size_t p; (p = rest.find(n)) != std::string::npos;) rest.replace(p, n.size(), " ");
    for (size_t p; (p = rest.find("Tavelund")) != std::string::npos;) rest.replace(p, 8, " ");
    // placeholder names of the text templates ("{anreise}") are code, not words
    for (size_t a; (a = rest.find('{')) != std::string::npos;) {
        const size_t z = rest.find('}', a);
        // Without a closing brace nothing can be cut, and the loop would find the same brace
        // again.
        if (z == std::string::npos) break;
        rest.replace(a, z + 1 - a, " ");
    }
    rest = std::string(text::strip(rest));
    if (!zwei_buchstaben(rest)) return "";

    std::string funde;
    // the whole text a key, or fitting a pattern key
    std::string kern = text;
    const auto rand = [](char c) {
        return std::string_view(" :().,-").find(c) != std::string::npos;
    };
    while (!kern.empty() && rand(kern.front())) kern.erase(0, 1);
    while (!kern.empty() && rand(kern.back())) kern.pop_back();
    if (ui_sprache::hinweis(kern, sprache_) != kern) funde += "[Schlüssel] ";

    // keys inside the text, at word borders
    for (size_t i = 0; i < rest.size(); ++i) {
        if (!buchstabe(rest[i]) || (i > 0 && buchstabe(rest[i - 1]))) continue;
        size_t e = i;
        while (e < rest.size() && buchstabe(rest[e])) ++e;
        const auto it = schluessel_.find(rest.substr(i, e - i));
        if (it == schluessel_.end()) continue;
        // The key must also end at a word border: "Gast neu" is not reported for "Gast neuer".
        for (const std::string& k : it->second)
            if (rest.compare(i, k.size(), k) == 0 &&
                (i + k.size() == rest.size() || !buchstabe(rest[i + k.size()])))
                funde += "[" + k + "] ";
    }

    // German words the language does not know
    for (const std::string& w : woerter(rest)) {
        if (w.size() < 3 || erlaubt_.count(w) || erlaubt_.count(klein(w))) continue;
        if (!deutsch_.count(w) && !deutsch_.count(klein(w))) continue;
        // Words that both languages have prove nothing.
        if (eigen_.count(w) || eigen_.count(klein(w))) continue;
        funde += "<" + w + "> ";
    }
    return funde;
}

}  // namespace rundgang
