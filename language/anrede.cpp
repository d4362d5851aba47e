/*
 * Builds salutation lines and the opening texts of documents from a guest's stored data. The two
 * public salutation functions differ only in their table and share one selection: the guest's own
 * wording first, then the row for the form of address, then a neutral line. dokument_intro picks
 * the salutation for the kind of document and passes it as a value to the translated text.
 * Snapshot fields are read leniently, so missing or oddly typed ones do not throw by themselves.
 */
#include "language/anrede.hpp"

#include <vector>

#include "language/format.hpp"
#include "language/parse.hpp"
#include "language/texte.hpp"
#include "lib/text/unicode.hpp"

namespace i18n {

namespace {

using json = nlohmann::ordered_json;

// One form of address with its pattern per language; each {n} marks a place for the name.
struct Anredezeile {
    const char* key;
    const char* de;
    const char* nl;
    const char* en;
};

const Anredezeile BRIEF[] = {
    {"herr", "Lieber Herr {n},", "Beste heer {n},", "Dear Mr {n},"},
    {"frau", "Liebe Frau {n},", "Beste mevrouw {n},", "Dear Ms {n},"},
    {"familie", "Liebe Familie {n},", "Beste familie {n},", "Dear {n} family,"},
    {"herr_frau", "Liebe Frau {n}, lieber Herr {n},", "Beste heer en mevrouw {n},",
     "Dear Mr and Mrs {n},"},
};

const Anredezeile FORMELL[] = {
    {"herr", "Sehr geehrter Herr {n},", "Geachte heer {n},", "Dear Mr {n},"},
    {"frau", "Sehr geehrte Frau {n},", "Geachte mevrouw {n},", "Dear Ms {n},"},
    {"familie", "Sehr geehrte Familie {n},", "Geachte familie {n},", "Dear {n} family,"},
    {"herr_frau", "Sehr geehrte Frau {n}, sehr geehrter Herr {n},", "Geachte heer en mevrouw {n},",
     "Dear Mr and Mrs {n},"},
};

// Used when no key matches; it takes the full name, because the form of address is unknown.
const Anredezeile AUTOMATISCH{"", "Guten Tag {n},", "Beste {n},", "Dear {n},"};

const char* in_sprache(const Anredezeile& z, std::string_view L) {
    if (L == "nl") return z.nl;
    if (L == "en") return z.en;
    return z.de;
}

// Replaces each {n}, which the German couple line has twice. Inserted text is not scanned again,
// so a name that itself contains {n} stays as it is. Near the end compare() sees fewer than three
// characters and simply fails to match.
std::string n_einsetzen(std::string_view muster, std::string_view n) {
    std::string out;
    for (size_t i = 0; i < muster.size();) {
        if (muster.compare(i, 3, "{n}") == 0) {
            out += n;
            i += 3;
        } else {
            out += muster[i++];
        }
    }
    return out;
}

// Splits at white space by whole code points, so multi-byte letters are not torn apart. The
// results are views into `s`, which has to outlive them.
std::vector<std::string_view> woerter(std::string_view s) {
    std::vector<std::string_view> w;
    size_t i = 0;
    while (i < s.size()) {
        // `j` looks ahead one code point; `i` follows only once it is known on which side of a
        // word boundary that character lies.
        size_t j = i;
        if (text::is_space(text::next_code_point(s, j))) {
            i = j;
            continue;
        }
        const size_t anfang = i;
        while (i < s.size()) {
            j = i;
            if (text::is_space(text::next_code_point(s, j))) break;
            i = j;
        }
        w.push_back(s.substr(anfang, i - anfang));
    }
    return w;
}

std::string eigene_anrede(std::string_view eigene) {
    std::string e(text::strip(eigene));
    // "Hallo Anna" becomes "Hallo Anna,", while "Hallo Anna!" stays unchanged.
    if (!e.empty() && e.back() != ',' && e.back() != '!') e += ',';
    return e;
}

// Family name: every word after the first, or the whole trimmed name for one word.
std::string nachname(std::string_view name) {
    // "Anna van den Berg" gives "van den Berg". Runs of white space between the words shrink to
    // one blank.
    const auto w = woerter(name);
    if (w.size() < 2) return std::string(text::strip(name));
    std::string n;
    for (size_t i = 1; i < w.size(); ++i) {
        if (i > 1) n += ' ';
        n += w[i];
    }
    return n;
}

// The array reference fixes the size at four rows, so a new form of address needs a row in both
// tables and a new size here. With BRIEF, "de", "herr" and "Max Meier" the result is "Lieber Herr
// Meier,"; with an unknown key it is "Guten Tag Max Meier,".
std::string anrede_aus(const Anredezeile (&tabelle)[4], std::string_view lang, std::string_view key,
                       std::string_view name, std::string_view eigene) {
    if (!text::strip(eigene).empty()) return eigene_anrede(eigene);
    const std::string L = norm(lang);
    for (const auto& z : tabelle)
        if (key == z.key) return n_einsetzen(in_sprache(z, L), nachname(name));
    return n_einsetzen(in_sprache(AUTOMATISCH, L), text::strip(name));
}

// A field of a snapshot record as text; missing and null give "".
std::string feld(const json& obj, const char* key) {
    if (!obj.is_object()) return "";
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return "";
    if (it->is_string()) return it->get<std::string>();
    // False reads like a missing field, so callers can test for presence with empty().
    if (it->is_boolean()) return it->get<bool>() ? "True" : "";
    return it->dump();
}

// Deposits may be stored as number or text; anything unreadable counts as 0, which dokument_intro
// treats as no deposit.
double zahl(const json& obj, const char* key) {
    if (!obj.is_object()) return 0;
    auto it = obj.find(key);
    if (it == obj.end()) return 0;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) return dezimal_lesen(it->get<std::string>()).value_or(0);
    return 0;
}

}  // namespace

std::string briefanrede(std::string_view lang, std::string_view anrede, std::string_view name,
                        std::string_view eigene) {
    return anrede_aus(BRIEF, lang, anrede, name, eigene);
}

std::string briefanrede_formell(std::string_view lang, std::string_view anrede,
                                std::string_view name, std::string_view eigene) {
    return anrede_aus(FORMELL, lang, anrede, name, eigene);
}

std::string dokument_intro(std::string_view lang, std::string_view art, const json& x,
                           const GeldFormat& geld, const DatumFormat& datum) {
    static const json leer = json::object();
    // The contains() test must come before x["gast"], since operator[] on a const object may not
    // be used with an absent key. The static empty object gives the reference something to bind to
    // when there is no guest.
    const json& g = x.is_object() && x.contains("gast") && x["gast"].is_object() ? x["gast"] : leer;
    if (art == "angebot") {
        return t(lang, "intro_angebot",
                 {{"anrede", briefanrede_formell(lang, feld(g, "anrede"), feld(g, "name"),
                                                 feld(g, "briefanrede"))}});
    }
    // Kinds other than offer and invoice get their text without any values.
    if (art != "rechnung") return t(lang, "intro_" + std::string(art));
    // A salutation stored on the document itself wins and is used as it stands; no comma is added,
    // unlike for the guest's own one.
    std::string anrede = feld(x, "anrede");
    if (anrede.empty())
        anrede = briefanrede(lang, feld(g, "anrede"), feld(g, "name"), feld(g, "briefanrede"));
    const double d = zahl(x, "anzahlung");
    const std::string p = feld(x, "anzahlung_bezahlt");
    // The paid wording needs both a positive deposit and a payment entry. A deposit of 200 without
    // one takes the open wording below, which still receives the formatted amount.
    if (d > 0 && !p.empty())
        return t(lang, "intro_rechnung",
                 {{"anrede", anrede}, {"anzahlung", geld(d, lang)}, {"datum", datum(p, lang)}});
    return t(
        lang, "intro_rechnung_offen",
        {{"anrede", anrede}, {"anzahlung", d != 0 ? geld(d, lang) : std::string()}, {"datum", ""}});
}

std::string dokument_intro(std::string_view lang, std::string_view art, const json& x) {
    // The lambdas pick one overload each; the bare names fmt_eur and fmt_date would be ambiguous
    // for std::function.
    return dokument_intro(
        lang, art, x, [](double b, std::string_view l) { return fmt_eur(b, l); },
        [](std::string_view iso, std::string_view l) { return fmt_date(Wert(iso), l); });
}

}  // namespace i18n
